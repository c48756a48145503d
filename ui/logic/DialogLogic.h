#pragma once

// The rules of the small dialogs, the page host and the analysis dialog,
// kept apart from their widgets: what a field loads, what it stores, which
// message a bad value gets, where controls go.

#include "ui/logic/Prompt.h"
#include "analysis/ActivityLog.h"
#include "analysis/ProfileAnalysis.h"
#include "platform/DocumentOpener.h"

#include <string>
#include <vector>

class COptions;
class CProfile;

// ---- DNS reminder ("Don't show this dialog again") ----
// The box is ticked exactly when the reminder is off.
bool DnsRemindBoxFromOptions(const COptions& options);
// Taken only when the user answered Yes: the reminder becomes the opposite of
// the box. True when the option changed (the caller then saves the options).
bool ApplyDnsRemindBox(COptions& options, bool ticked);

// ---- tracked file mask ----
// The message for a mask that is empty after trimming; empty when it is valid.
PromptRequest ValidateTrackedFileMask(const std::string& mask);

// ---- report language ----
// "English" first, then every installed language that is not in the list yet
// (ignoring ASCII case).
std::vector<std::string> BuildLanguageList(const std::vector<std::string>& installed);
// The first row whose text begins with the current language (ignoring ASCII
// case); row 0 when none does; -1 for an empty list.
int FindLanguageRow(const std::vector<std::string>& rows, const std::string& current);

// ---- page host ----
struct PageHostLayout {
    int growWidth = 0;       // the dialog grows by these
    int growHeight = 0;
    int buttonsDx = 0;       // OK, Cancel and Help move by these
    int buttonsDy = 0;
    int separatorDy = 0;     // the separator moves down and widens
    int separatorGrow = 0;
};
// The page's size against the placeholder's; without the separator the
// buttons also take its line (okTop - separatorTop higher).
PageHostLayout ComputePageHostLayout(int pageWidth, int pageHeight, int placeholderWidth, int placeholderHeight,
                                     int separatorTop, int okTop, bool showSeparator);

// ---- check list ----
// Texts longer than this are cut for display (at a character boundary).
inline constexpr std::size_t kCheckListMaxText = 1000;
std::string CheckListDisplayText(const std::string& text);
// The next check state of a double-click on the box: 0 and 1 alternate; an
// automatic three-state box goes 0, 1, 2, 0.
int NextCheckState(int state, bool threeState);
// Index of the check image: empty, ticked, empty disabled, ticked disabled
// (a third state draws as ticked).
int CheckImageIndex(int state, bool disabled);

// ---- themed progress bar ----
// Right edge of the filled part of a content rectangle for a position in the
// range; the position is clamped into it, and an empty range fills nothing.
int ProgressFillRight(int left, int right, int lower, int upper, int position);

// ---- analysis dialog ----
// The message box for a failed run: the error text under its title, with a
// Help button when the run named a topic; for logs with nothing to count, what
// became of the lines read. Empty (no box) for any other outcome.
PromptRequest MakeAnalysisErrorPrompt(const ProfileAnalysisResult& result);
// The message box at the end of a run that did not fail but has notices
// (where the report was written, what was not delivered or not opened): the
// notices one after the other under "Report". A run with warnings (logs
// skipped, or read only up to damage) shows them first, under "Analysis"
// with a warning icon. Empty when there are none.
PromptRequest MakeAnalysisNoticePrompt(const ProfileAnalysisResult& result);
// The paths and URLs a message at the end of a run of the profile may name,
// for the box to keep each whole: the report written, the report folders
// (the temporary one too) and addresses of its destinations, its log files
// and log addresses. A folder also stands for what lies in it.
std::vector<std::string> PathsOfAnalysis(const CProfile& profile, const ProfileAnalysisResult& result);
// The message box of a page, document or address that could not be opened:
// "Cannot open " + what + target, then the reason. Empty when the result is
// not a failure.
PromptRequest MakeOpenFailurePrompt(const std::string& title, const std::string& what, const std::string& target,
                                    OpenResult result);
// Opens a help page (a file: URL) with the opener; a failure is shown under
// "Help" with the page's address and gives false.
bool OpenHelpUrlForUser(CDocumentOpener& opener, const std::string& url, void* owner);
// The message box of Analyze for a profile that publishes to the report web
// server while the server's settings list no user: the reason nothing starts.
PromptRequest MakeNoWebServerUserPrompt();
// The activity-log line of an ended run: "Analysis: Cancelled" as
// information, a failure as an error naming its title, text and profile.
// write is false for a run that succeeded (nothing is logged).
struct ActivityEntry {
    bool write = false;
    int32_t kind = 0; // 1 error, 0 information
    std::string message;
};
ActivityEntry MakeAnalysisActivityEntry(const ProfileAnalysisResult& result, const std::string& profileName);
// The program's one activity log: Activity.log in the data folder, source
// "Norvale Lite", switched off unless something switches it on.
CActivityLog& GetAppActivityLog();
// The main window's title while an analysis runs and it is minimised.
std::string MinimizedAnalysisTitle(const std::string& appName);
