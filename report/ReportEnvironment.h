#pragma once

// What the report builders need of the settings and of the running analysis,
// as narrow interfaces. The builders read the profile, the options and the
// language through them, so that they stay testable with hand-made values and
// do not depend on how those objects are stored.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One report table part that the report contents select, in contents order:
// the category and section texts (report item texts) and the item id parts.
struct ReportContentsPart {
    std::string category;
    std::string section;
    std::string tableId;
    std::string part; // "Table", "Chart" or "Daily Chart"
};

// The profile and the global options as the report sees them.
class CReportEnvironment {
public:
    virtual ~CReportEnvironment() = default;

    virtual std::string GetProfileName() const = 0;
    virtual std::string GetProfileDomain() const = 0;
    // The profile's date text of a time (seconds since 1970, already in the
    // profile's zone), with " %H:%M:%S" when withTime is set.
    virtual std::string FormatDate(int64_t time, bool withTime) const = 0;
    // The URL made absolute with the profile's domain.
    virtual std::string MakeAbsoluteUrl(const std::string& url) const = 0;
    // Whether the profile retrieves page titles.
    virtual bool RetrievePageTitles() const = 0;
    // The cached title of an absolute URL, or "".
    virtual std::string LookupPageTitle(const std::string& absoluteUrl) const = 0;
    // The hidden value columns of a report item (0 when none were chosen).
    virtual int64_t GetHiddenColumns(const std::string& tableId, const std::string& part) const = 0;
    // The report table parts that the profile's report contents select, in
    // the order of the report table definitions (tables per tracked file and
    // per goal left out).
    virtual std::vector<ReportContentsPart> GetContentsParts() const = 0;
    // The date pattern of chart axes ("" = the system's short date).
    virtual std::string GetReportDateFormat() const = 0;
    // Pages begin with the Mark of the Web.
    virtual bool MarkOfTheWeb() const = 0;
    // Chooses the powered-by text.
    virtual int32_t GetReportContentsNum() const = 0;
    // The folder of Report.tpl and the files it lists, ending in '/'.
    virtual std::string GetTemplateFolder() const = 0;
};

// The running analysis as the report sees it.
class CReportAnalyzerLink {
public:
    virtual ~CReportAnalyzerLink() = default;
    virtual void SetProgress(const std::string& text, int percent, bool force) = 0;
    virtual bool IsCancelled() const = 0;
    // True when the URL names a page (by its extension).
    virtual bool IsPageFile(const std::string& url) const = 0;
};

// The entries of one report language: quoted texts and plain keys per section.
class CReportLanguage {
public:
    virtual ~CReportLanguage() = default;
    // Clears the entries and reads the language's file; false when the name
    // is empty or the file cannot be read (the entries then stay empty).
    virtual bool LoadFile(const std::string& name) = 0;
    // The translation of a quoted entry, or "".
    virtual std::string LookupText(const std::string& section, const std::string& text) const = 0;
    // The value of a plain key, or "".
    virtual std::string LookupKey(const std::string& section, const std::string& key) const = 0;
    virtual bool IsEmpty() const = 0;
    virtual std::unique_ptr<CReportLanguage> Clone() const = 0;
};

// The effective HTML settings of a report format.
struct ReportFormatValues {
    std::string language;      // "" or "English" = no translation
    std::string title;         // "" = the default title
    int32_t style = 0;         // 1 = inline bar cells and wide charts
    int32_t layout = 0;        // 0 multi-page, 1 single page
    int32_t categoryLayout = 1;
    bool clickOverlay = false;
    std::string pageExtension = "htm"; // without the dot
    std::string indexPageName = "index";
};
