#pragma once

// Opens a finished report, a document or a URL for the user: with the
// desktop's default application (xdg-open) or with a chosen program. The
// target is passed as one argument and no shell ever sees it. Tests replace
// the process-wide opener.

#include <functional>
#include <string>

enum class OpenResult {
    Ok,
    // The launcher still runs after the wait: the application is on its way
    // (a browser that the launcher runs itself). Not a failure; should the
    // launcher still fail, the late-failure handler is told.
    Started,
    FileNotFound,
    AccessDenied,
    NoAssociation,  // no program is set up for the file's kind
    Failed,
};

class CDocumentOpener {
public:
    virtual ~CDocumentOpener() = default;
    // Opens the target with the desktop's default application.
    virtual OpenResult Open(const std::string& target) = 0;
    // Opens the target with the given program (its path or a name on PATH).
    virtual OpenResult OpenWith(const std::string& program, const std::string& target) = 0;
};

// False for Ok and Started, true for every failure.
bool IsOpenFailure(OpenResult result);
// The reason of a failure in the user's words ("File not found." ...); empty
// for Ok and Started.
std::string DescribeOpenFailure(OpenResult result);

// Starts xdg-open or the chosen program directly (posix_spawnp). It waits a
// few seconds for the launcher's exit status. A launcher still running then
// gives Started and is watched in the background: when it ends in failure
// within the late-failure window of its start, the late-failure handler is
// told (on the watching thread), so that no failure goes unseen.
class CXdgDocumentOpener : public CDocumentOpener {
public:
    OpenResult Open(const std::string& target) override;
    OpenResult OpenWith(const std::string& program, const std::string& target) override;

    // Starts argv[0] with the one argument and maps the outcome.
    static OpenResult Run(const std::string& program, const std::string& target, int waitMilliseconds,
                          int lateWindowMilliseconds = 60000);
};

// Told of a launcher that failed after Started was given: the target and the
// failure. Called on a background thread; it must only hand the news on
// (post it to the user interface's thread).
using LateOpenFailureHandler = std::function<void(const std::string& target, OpenResult result)>;
// Installs the handler (an empty one removes it; removal waits for a call in
// progress).
void SetLateOpenFailureHandler(LateOpenFailureHandler handler);

// The opener in use; the xdg-open one unless a test installed another.
CDocumentOpener& GetDocumentOpener();
// Installs an opener (not owned); null restores the xdg-open one.
void SetDocumentOpener(CDocumentOpener* opener);
