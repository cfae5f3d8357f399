#pragma once
// The children of the test process: run in one, and as /proc tells them.

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace zezo::testing {

// Runs `body` in a forked child and gives the child's exit code: what `body`
// returned, or -1 when a signal ended it. The child leaves with _exit, so nothing of
// the test's state is torn down twice. Only this thread goes on in the child.
int run_in_child(const std::function<int()>& body);

// As run_in_child, but a child still running after `patience` (real time) is killed
// and reaped: nothing then.
std::optional<int> run_in_child_within(const std::function<int()>& body, std::chrono::milliseconds patience);

// Children of this process that ended and were never reaped.
std::vector<int> zombie_children();

// Waits (real time) until no child of this process is a zombie; the zombies left
// at the deadline.
std::vector<int> zombie_children_after(std::chrono::milliseconds patience);

}  // namespace zezo::testing
