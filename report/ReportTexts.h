#pragma once

// The text services of a report: every word, date, number, size, URL, click
// path and file name that a report shows passes through them, so that one
// report language and one pair of separators govern the whole report. The
// report builder (the sink the processors write into) derives from this
// class; code that only needs texts can take a CReportTexts.

#include "report/ReportEnvironment.h"
#include "settings/TableTitles.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class LanguageTable;

class CReportTexts : public CReportTextSource {
public:
    CReportTexts();
    ~CReportTexts() override;
    CReportTexts(const CReportTexts&) = delete;
    CReportTexts& operator=(const CReportTexts&) = delete;

    // ---- language ----
    virtual void SetLanguage(const std::string& name);
    // Copies the table's entries; true when the copy holds entries.
    virtual bool SetLanguageTable(const CReportLanguage* table);
    bool SetLanguageTable(const LanguageTable* table);

    // ---- translation ----
    virtual std::string TranslateText(const std::string& section, const std::string& text);
    virtual std::string TranslateKey(const std::string& section, const std::string& key, const std::string& def);
    std::string TranslateReportText(const std::string& text) override;
    virtual std::string TranslateReportKey(const std::string& key, const std::string& def);

    // ---- dates, numbers, URLs ----
    virtual std::string FormatTime(int64_t time, const std::string& pattern, bool gmt);
    virtual std::string FormatLocalTime(int64_t time, const std::string& pattern);
    virtual std::string FormatGmtTime(int64_t time, const std::string& pattern);
    virtual std::string FormatDate(int64_t time, bool withTime);
    virtual std::string FormatClickPathText(const std::string& path);
    // The referrer as the report shows it ("No Referrer" for none); display,
    // when given, is the text shown for it.
    virtual std::string FormatReferrer(const std::string& referrer, const std::string* display);
    // The URL made absolute; the HTML report links it, with its page title
    // after it (before it when titleFirst) when withTitle is set.
    virtual std::string FormatUrl(const std::string& url, bool withTitle, bool titleFirst);
    virtual std::string FormatText(const std::string& text);
    virtual std::string FormatTitleOrText(const std::string& text, const std::string& title);
    virtual std::string KeepText(const std::string& text, const std::string& other);
    virtual std::string FormatItemText(const std::string& text, bool escape);
    virtual std::string GetItemName(const std::string& text);
    virtual std::string GetItemDisplayText(const std::string& text);
    virtual std::string StripLiteralMark(const std::string& text);
    virtual std::string FormatSize(int64_t bytes);
    virtual std::string FormatNumber(int64_t value);
    virtual std::string FormatDecimal(double value, int decimals);
    virtual std::string MakeFileName(const std::string& text);
    virtual std::string FormatClickPath(const std::string& path, std::size_t maxLength);

    // The analysed logs were proxy-server logs: their click paths and URLs
    // get no page titles. Set by the analyzer before the report begins.
    bool ProxyLog = false;

    char GetDecimalSeparator() const { return m_decimalSeparator; }
    char GetThousandSeparator() const { return m_thousandSeparator; }
    const std::string& GetLanguageName() const { return m_languageName; }
    bool IsLanguageLoaded() const { return m_languageLoaded; }
    const CReportEnvironment* GetEnvironment() const { return m_environment; }

protected:
    // Loads the language named by SetLanguage unless one is loaded already,
    // and takes its separators.
    void LoadLanguage();
    // Whether the page title of a URL is shown: the profile retrieves page
    // titles, the logs are no proxy logs and the URL names a page.
    bool ShowsPageTitle(const std::string& url) const;

    char m_decimalSeparator = '.';
    char m_thousandSeparator = ',';
    // The profile and options (not owned; may be null).
    const CReportEnvironment* m_environment = nullptr;
    // Tells pages from other files (not owned; null outside an analysis).
    const CReportAnalyzerLink* m_pageFiles = nullptr;
    std::unique_ptr<CReportLanguage> m_language;
    std::string m_languageName;
    bool m_languageLoaded = false;
};
