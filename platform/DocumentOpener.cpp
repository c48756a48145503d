#include "platform/DocumentOpener.h"

#include <cerrno>
#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <atomic>

extern char** environ;

namespace {

std::atomic<CDocumentOpener*> g_opener{nullptr};

OpenResult FromErrno(int error)
{
    switch (error) {
    case ENOENT: return OpenResult::NoAssociation;
    case EACCES:
    case EPERM: return OpenResult::AccessDenied;
    default: return OpenResult::Failed;
    }
}

// Exit codes of xdg-open: 2 a file that does not exist, 3 no tool to open
// it with, 4 the action failed.
OpenResult FromExitCode(int code)
{
    switch (code) {
    case 0: return OpenResult::Ok;
    case 2: return OpenResult::FileNotFound;
    case 3: return OpenResult::NoAssociation;
    default: return OpenResult::Failed;
    }
}

} // namespace

OpenResult CXdgDocumentOpener::Run(const std::string& program, const std::string& target, int waitMilliseconds)
{
    if (program.empty())
        return OpenResult::NoAssociation;
    std::string arg0 = program;
    std::string arg1 = target;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0)
        return FromErrno(error);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status))
                return FromExitCode(WEXITSTATUS(status));
            return OpenResult::Failed;
        }
        if (done < 0)
            return OpenResult::Failed;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running: the application is on its way (a browser started by the
    // launcher itself). Reaped in the background so that no zombie stays.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return OpenResult::Ok;
}

OpenResult CXdgDocumentOpener::Open(const std::string& target)
{
    return Run("xdg-open", target, 5000);
}

OpenResult CXdgDocumentOpener::OpenWith(const std::string& program, const std::string& target)
{
    return Run(program, target, 5000);
}

CDocumentOpener& GetDocumentOpener()
{
    static CXdgDocumentOpener xdg;
    CDocumentOpener* opener = g_opener.load();
    return opener ? *opener : xdg;
}

void SetDocumentOpener(CDocumentOpener* opener)
{
    g_opener.store(opener);
}
