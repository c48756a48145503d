#include "platform/DocumentOpener.h"

#include <cerrno>
#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <atomic>
#include <mutex>

extern char** environ;

namespace {

std::atomic<CDocumentOpener*> g_opener{nullptr};

std::mutex& LateHandlerLock()
{
    static std::mutex lock;
    return lock;
}

LateOpenFailureHandler& LateHandler()
{
    static LateOpenFailureHandler handler;
    return handler;
}

// Called under the lock, so that removing the handler waits for it.
void TellLateFailure(const std::string& target, OpenResult result)
{
    std::lock_guard<std::mutex> guard(LateHandlerLock());
    if (LateHandler())
        LateHandler()(target, result);
}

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

OpenResult FromWaitStatus(int status)
{
    return WIFEXITED(status) ? FromExitCode(WEXITSTATUS(status)) : OpenResult::Failed;
}

} // namespace

bool IsOpenFailure(OpenResult result)
{
    return result != OpenResult::Ok && result != OpenResult::Started;
}

std::string DescribeOpenFailure(OpenResult result)
{
    switch (result) {
    case OpenResult::Ok:
    case OpenResult::Started: return std::string();
    case OpenResult::FileNotFound: return "File not found.";
    case OpenResult::AccessDenied: return "Access denied.";
    case OpenResult::NoAssociation: return "There is no application associated with the given file name extension.";
    case OpenResult::Failed: break;
    }
    return "The program that opens it reported an error.";
}

void SetLateOpenFailureHandler(LateOpenFailureHandler handler)
{
    std::lock_guard<std::mutex> guard(LateHandlerLock());
    LateHandler() = std::move(handler);
}

OpenResult CXdgDocumentOpener::Run(const std::string& program, const std::string& target, int waitMilliseconds,
                                   int lateWindowMilliseconds)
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
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return FromWaitStatus(status);
        if (done < 0)
            return OpenResult::Failed;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running: most often a browser that the launcher runs itself.
    // Reaped in the background so that no zombie stays; a failure within the
    // window still reaches the user. Past it, the application has been in
    // front of the user long enough that its end says nothing of the opening.
    const auto lateDeadline = started + std::chrono::milliseconds(lateWindowMilliseconds);
    std::thread([pid, target, lateDeadline] {
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (done != pid || std::chrono::steady_clock::now() > lateDeadline)
            return;
        const OpenResult result = FromWaitStatus(status);
        if (IsOpenFailure(result))
            TellLateFailure(target, result);
    }).detach();
    return OpenResult::Started;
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
