#pragma once

// Opens a finished report, a document or a URL for the user: with the
// desktop's default application (xdg-open) or with a chosen program. The
// target is passed as one argument and no shell ever sees it. Tests replace
// the process-wide opener.

#include <string>

enum class OpenResult {
    Ok,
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

// Starts xdg-open or the chosen program directly (posix_spawnp). It waits a
// few seconds for the launcher's exit status; a launcher still running then
// has started the application and counts as success (it is reaped later).
class CXdgDocumentOpener : public CDocumentOpener {
public:
    OpenResult Open(const std::string& target) override;
    OpenResult OpenWith(const std::string& program, const std::string& target) override;

    // Starts argv[0] with the one argument and maps the outcome.
    static OpenResult Run(const std::string& program, const std::string& target, int waitMilliseconds);
};

// The opener in use; the xdg-open one unless a test installed another.
CDocumentOpener& GetDocumentOpener();
// Installs an opener (not owned); null restores the xdg-open one.
void SetDocumentOpener(CDocumentOpener* opener);
