#pragma once

// Runs a piece of a test in a child process, for faults that must not touch
// the test program itself: a file-size limit that makes writes fail as on a
// full disk, or a kill at a chosen moment.

#include <functional>

namespace nvltest {

// Runs body in a forked child whose files may grow to at most maxFileBytes
// (0: no limit; SIGXFSZ is ignored, so the write fails with EFBIG instead).
// The child's exit code is body's result; -1 when the child died otherwise.
int RunInChild(const std::function<int()>& body, long maxFileBytes = 0);

// Runs body in a forked child and kills it with SIGKILL as soon as the child
// calls ChildReachedKillPoint() for the killAt-th time (counting from 1).
// True when the child was killed there, false when body ended first.
bool RunInChildUntilKillPoint(const std::function<void()>& body, int killAt);
// Marks a moment at which the child of RunInChildUntilKillPoint may be
// killed; harmless in any other process.
void ChildReachedKillPoint();

} // namespace nvltest
