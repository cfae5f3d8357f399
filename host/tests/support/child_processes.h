#pragma once
// The children of the test process, as /proc tells them.

#include <chrono>
#include <vector>

namespace zezo::testing {

// Children of this process that ended and were never reaped.
std::vector<int> zombie_children();

// Waits (real time) until no child of this process is a zombie; the zombies left
// at the deadline.
std::vector<int> zombie_children_after(std::chrono::milliseconds patience);

}  // namespace zezo::testing
