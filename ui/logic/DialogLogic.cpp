/*
 * Turns settings, run results and sizes into plain values that a dialog can show or apply:
 * prompts, rows, offsets, check states and a log line. Most functions depend on their arguments
 * alone; the exceptions reach the data folder, the opener, the prompt service or the shared
 * activity log. A PromptRequest with empty text means that there is nothing to show, so the prompt
 * builders return a default one early and OpenHelpUrlForUser reads it as success.
 */
#include "ui/logic/DialogLogic.h"

#include "foundation/TextUtils.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"

#include <algorithm>

namespace {

char FoldAscii(char c)
{
    // Bytes outside A to Z pass unchanged whatever the locale, so UTF-8 sequences stay intact and
    // accented letters match only in the same case.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    // An empty prefix matches every text, so FindLanguageRow gives row 0 when no current language
    // is set.
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

bool DnsRemindBoxFromOptions(const COptions& options)
{
    return !options.DNSReminder;
}

bool ApplyDnsRemindBox(COptions& options, bool ticked)
{
    // The box is the inverse of the option, so the comparison goes through the same inversion.
    // With DNSReminder true, a ticked box differs from false, stores false and returns true; an
    // unticked one changes nothing.
    if (ticked != DnsRemindBoxFromOptions(options)) {
        options.DNSReminder = !ticked;
        return true;
    }
    return false;
}

PromptRequest ValidateTrackedFileMask(const std::string& mask)
{
    PromptRequest request;
    if (TrimCopy(mask).empty()) {
        request.title = "Tracking";
        request.text = "Please enter tracked file name";
        request.icon = PromptIcon::Warning;
    }
    return request;
}

std::vector<std::string> BuildLanguageList(const std::vector<std::string>& installed)
{
    std::vector<std::string> rows{"English"};
    for (const std::string& name : installed) {
        // The search covers the rows added so far, so repeats within the installed list collapse
        // too and the first spelling stays: "english", "German", "GERMAN" gives "English",
        // "German".
        const bool present = std::any_of(rows.begin(), rows.end(),
                                         [&](const std::string& row) { return EqualNoCase(row, name); });
        if (!present)
            rows.push_back(name);
    }
    return rows;
}

int FindLanguageRow(const std::vector<std::string>& rows, const std::string& current)
{
    if (rows.empty())
        return -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (StartsWithNoCase(rows[i], current))
            return static_cast<int>(i);
    return 0;
}

PageHostLayout ComputePageHostLayout(int pageWidth, int pageHeight, int placeholderWidth, int placeholderHeight,
                                     int separatorTop, int okTop, bool showSeparator)
{
    PageHostLayout layout;
    const int dx = pageWidth - placeholderWidth;
    const int dy = pageHeight - placeholderHeight;
    // Negative when the separator lies above the buttons. With separatorTop 200, okTop 210 and a
    // page 50 taller than the placeholder, a hidden separator gives -10, so the dialog grows and
    // the buttons move by 40 instead of 50.
    const int s = showSeparator ? 0 : separatorTop - okTop;
    layout.growWidth = dx;
    layout.growHeight = dy + s;
    layout.buttonsDx = dx;
    layout.buttonsDy = dy + s;
    layout.separatorDy = dy;
    layout.separatorGrow = dx;
    return layout;
}

std::string CheckListDisplayText(const std::string& text)
{
    if (text.size() <= kCheckListMaxText)
        return text;
    // text[cut] is the first byte to be dropped; if it is a continuation byte, its character began
    // before the cut. A two-byte character at bytes 999 and 1000 moves the cut to 999 and is left
    // out whole.
    std::size_t cut = kCheckListMaxText;
    // Never split a UTF-8 sequence: step back over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

int NextCheckState(int state, bool threeState)
{
    if (threeState)
        return (state + 1) % 3;
    // Any non-zero state clears here, so a box left in state 2 goes to 0.
    return state == 0 ? 1 : 0;
}

int CheckImageIndex(int state, bool disabled)
{
    // The disabled images follow the two enabled ones, hence the offset of 2: state 2 on a
    // disabled box gives 1 + 2 = 3.
    return (state != 0 ? 1 : 0) + (disabled ? 2 : 0);
}

int ProgressFillRight(int left, int right, int lower, int upper, int position)
{
    if (upper <= lower)
        return left;
    position = std::clamp(position, lower, upper);
    // The width is 64-bit so that the multiplication below is too: 2000 pixels times an offset of
    // 2,000,000 no longer fits an int. For left 10, right 110, range 0 to 200 and position 50 the
    // edge is 10 + 100 * 50 / 200 = 35, rounded down where it does not divide evenly.
    const int64_t width = static_cast<int64_t>(right) - left;
    return left + static_cast<int>(width * (position - lower) / (static_cast<int64_t>(upper) - lower));
}

PromptRequest MakeAnalysisErrorPrompt(const ProfileAnalysisResult& result)
{
    PromptRequest request;
    if (result.outcome != AnalysisOutcome::Failed)
        return request;
    request.title = result.errorTitle.empty() ? std::string("Analysis") : result.errorTitle;
    request.text = result.errorMessage.empty() ? std::string("The analysis failed.") : result.errorMessage;
    request.icon = PromptIcon::Warning;
    request.helpTopic = result.helpTopic;
    // Logs with nothing to count: what became of their lines tells the user
    // what to fix (the format, the time range, the filters). It stands
    // before the pointer to the help.
    if (FoundNothingToCount(result)) {
        // Searched from the end, so an earlier occurrence in the message does not catch the
        // insertion. Without the help sentence the description is appended.
        const std::size_t help = request.text.rfind("\n\nClick Help");
        request.text.insert(help == std::string::npos ? request.text.size() : help,
                            "\n\n" + DescribeLinesRead(result));
    }
    return request;
}

PromptRequest MakeAnalysisNoticePrompt(const ProfileAnalysisResult& result)
{
    PromptRequest request;
    if (result.outcome == AnalysisOutcome::Failed || (result.notices.empty() && result.warnings.empty()))
        return request;
    // What the run skipped or could read only up to damage comes first: the
    // report lacks those lines until the files are whole.
    request.title = result.warnings.empty() ? "Report" : "Analysis";
    // The separator depends on the text so far, so the first notice below also gets a blank line
    // before it when warnings precede it.
    for (const std::string& warning : result.warnings)
        request.text += (request.text.empty() ? "" : "\n\n") + warning;
    for (const std::string& notice : result.notices)
        request.text += (request.text.empty() ? "" : "\n\n") + notice;
    request.icon = result.warnings.empty() ? PromptIcon::Information : PromptIcon::Warning;
    return request;
}

namespace {

// The parts of a ';'-separated list, each trimmed.
std::vector<std::string> ListParts(const std::string& list)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    // The bound includes size(), so the part after the last ';' is taken even when empty: "a; b;"
    // gives "a", "b" and "", and an empty list gives one empty part. After the last part, from is
    // size() + 1 and the loop ends.
    while (from <= list.size()) {
        std::size_t end = list.find(';', from);
        if (end == std::string::npos)
            end = list.size();
        parts.push_back(TrimCopy(std::string_view(list).substr(from, end - from)));
        from = end + 1;
    }
    return parts;
}

} // namespace

std::vector<std::string> PathsOfAnalysis(const CProfile& profile, const ProfileAnalysisResult& result)
{
    std::vector<std::string> paths;
    // Drops blank paths and exact repeats while keeping the order of first appearance. Trimming
    // serves only the blank test; the path is stored as it came.
    const auto add = [&paths](const std::string& path) {
        if (!TrimCopy(path).empty() && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    };
    add(result.reportPath);
    add(GetAppDataFolder("TempReport"));
    std::vector<const CReportDest*> dests = {&profile.MainReportDest};
    for (const CReportDest& dest : profile.ReportDests)
        dests.push_back(&dest);
    for (const CReportDest* dest : dests) {
        add(dest->OutputFolder);
        if (dest->Type == CReportDest::FTP)
            add(dest->GetDescription());
    }
    std::vector<const CLogSource*> sources = {&profile.MainLogSource};
    for (const CLogSource& source : profile.LogSources)
        sources.push_back(&source);
    for (const CLogSource* source : sources) {
        for (const std::string& file : ListParts(source->FilePath))
            add(file);
        // Empty parts are skipped before FormatPath, because add would see only the formatted
        // result and could not tell that the part was empty.
        for (const std::string* remote : {&source->FTPPath, &source->HTTPPath})
            for (const std::string& path : ListParts(*remote))
                if (!path.empty())
                    add(source->FormatPath(path, false));
    }
    return paths;
}

PromptRequest MakeOpenFailurePrompt(const std::string& title, const std::string& what, const std::string& target,
                                    OpenResult result)
{
    PromptRequest request;
    // Returning the empty request here is what tells OpenHelpUrlForUser that the page opened.
    if (!IsOpenFailure(result))
        return request;
    request.title = title;
    request.text = "Cannot open " + what + target + "\n\n" + DescribeOpenFailure(result);
    request.values = {target};
    request.icon = PromptIcon::Warning;
    return request;
}

bool OpenHelpUrlForUser(CDocumentOpener& opener, const std::string& url, void* owner)
{
    // The page is opened while the arguments are evaluated, so the prompt is built from the
    // finished attempt.
    const PromptRequest failure = MakeOpenFailurePrompt("Help", "help page ", url, opener.Open(url));
    if (failure.text.empty())
        return true;
    GetPromptService().Ask(failure, owner);
    return false;
}

PromptRequest MakeNoWebServerUserPrompt()
{
    PromptRequest request;
    request.title = "Analysis";
    request.text = "The profile publishes its report to the report web server, and the web server's settings list "
                   "no user who could view it, so the analysis was not started.\n\nThe report web server is not "
                   "part of this version: choose another report destination on the Report page of the profile.";
    request.icon = PromptIcon::Warning;
    return request;
}

ActivityEntry MakeAnalysisActivityEntry(const ProfileAnalysisResult& result, const std::string& profileName)
{
    ActivityEntry entry;
    // A succeeded run matches neither branch and returns the default entry, whose write is false.
    if (result.outcome == AnalysisOutcome::Cancelled) {
        entry.write = true;
        entry.kind = 0;
        entry.message = "Analysis: Cancelled";
    } else if (result.outcome == AnalysisOutcome::Failed) {
        entry.write = true;
        entry.kind = 1;
        entry.message = result.errorTitle + ": " + result.errorMessage + " (analyzing profile \"" + profileName + "\")";
    }
    return entry;
}

CActivityLog& GetAppActivityLog()
{
    // The lambda runs once, at the first call. Later calls return the same object, so a caller
    // that enables the log enables it for the whole program.
    static CActivityLog log = [] {
        CActivityLog made;
        made.SetDefaultSource("Norvale Lite");
        made.SetEnabled(false);
        return made;
    }();
    return log;
}

std::string MinimizedAnalysisTitle(const std::string& appName)
{
    return appName + " - Analysis";
}
