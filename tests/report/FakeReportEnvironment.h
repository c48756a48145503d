/*
 * Gives report builders under test fixed answers in place of a real profile and analyzer. Tests
 * set the public fields directly and the overrides read them at the time of the call, so a change
 * shows in the next answer. A title that is not in its map comes back empty, and hidden columns
 * come back as 0. The analyzer link keeps progress texts in the order they arrive and reports
 * cancellation from a flag.
 */
#pragma once

// A hand-made profile and options for report builder tests.

#include "report/ReportEnvironment.h"
#include "report/ReportText.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nvltest {

class FakeReportEnvironment : public CReportEnvironment {
public:
    std::string profileName = "Example Site";
    std::string domain = "www.example.com";
    std::string templateFolder;
    bool pageTitles = false;
    std::map<std::string, std::string> titles;
    std::map<std::pair<std::string, std::string>, int64_t> hiddenColumns;
    std::vector<ReportContentsPart> parts;
    bool markOfTheWeb = false;
    int32_t contentsNum = 3;

    std::string GetProfileName() const override { return profileName; }
    std::string GetProfileDomain() const override { return domain; }
    std::string FormatDate(int64_t time, bool withTime) const override
    {
        const std::time_t t = static_cast<std::time_t>(time);
        struct tm tm {};
        // UTC keeps the expected dates the same in every time zone: time 0 is 01/01/1970.
        gmtime_r(&t, &tm);
        return FormatReportTime(tm, withTime ? "%m/%d/%Y %H:%M:%S" : "%m/%d/%Y");
    }
    std::string MakeAbsoluteUrl(const std::string& url) const override
    {
        if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 || url.rfind("ftp://", 0) == 0) return url;
        return "http://" + domain + (url.empty() || url[0] != '/' ? "/" : "") + url;
    }
    bool RetrievePageTitles() const override { return pageTitles; }
    std::string LookupPageTitle(const std::string& absoluteUrl) const override
    {
        const auto it = titles.find(absoluteUrl);
        return it == titles.end() ? std::string() : it->second;
    }
    int64_t GetHiddenColumns(const std::string& tableId, const std::string& part) const override
    {
        const auto it = hiddenColumns.find({tableId, part});
        return it == hiddenColumns.end() ? 0 : it->second;
    }
    std::vector<ReportContentsPart> GetContentsParts() const override { return parts; }
    std::string GetReportDateFormat() const override { return "mm/dd/yyyy"; }
    bool MarkOfTheWeb() const override { return markOfTheWeb; }
    int32_t GetReportContentsNum() const override { return contentsNum; }
    std::string GetTemplateFolder() const override { return templateFolder; }
};

class FakeAnalyzerLink : public CReportAnalyzerLink {
public:
    bool cancelled = false;
    std::vector<std::string> progress;
    void SetProgress(const std::string& text, int, bool) override { progress.push_back(text); }
    bool IsCancelled() const override { return cancelled; }
    bool IsPageFile(const std::string& url) const override
    {
        // The endings compare with case and at the very end of the text: "/A.HTM" and "/a.php?x=1"
        // are no pages.
        return url == "/" || url.ends_with(".htm") || url.ends_with(".html") || url.ends_with(".php");
    }
};

} // namespace nvltest
