/*
 * Forks the test process, runs a function in the child and turns the way the child ended into a
 * return value. The child leaves through _exit, so the rest of the test run and its exit handlers
 * are not repeated there. For a kill at a chosen moment the child sends one byte through a pipe
 * and the parent answers with SIGKILL.
 */
#include "util/ChildProcess.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace nvltest {

namespace {

// Set only in the forked child, so in the parent g_notifyFd stays -1 and ChildReachedKillPoint
// returns at once.
int g_killAt = 0;
int g_reached = 0;
int g_notifyFd = -1;

} // namespace

int RunInChild(const std::function<int()>& body, long maxFileBytes)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (maxFileBytes > 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit{};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(maxFileBytes);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        int code = 99;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildReachedKillPoint()
{
    if (g_notifyFd < 0 || ++g_reached != g_killAt)
        return;
    // The parent kills us on this byte; stop here until it does.
    const char byte = 'k';
    (void)!::write(g_notifyFd, &byte, 1);
    for (;;)
        ::pause();
}

bool RunInChildUntilKillPoint(const std::function<void()>& body, int killAt)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::close(pipeFds[0]);
        g_notifyFd = pipeFds[1];
        g_killAt = killAt;
        g_reached = 0;
        try {
            body();
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char byte = 0;
    ssize_t n;
    // Gives 1 for the byte, or 0 once the last write end is closed, which is why the parent closes
    // its own copy first.
    while ((n = ::read(pipeFds[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    const bool killed = n == 1;
    if (killed)
        ::kill(pid, SIGKILL);
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return killed;
}

} // namespace nvltest
