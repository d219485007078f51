#pragma once

// How long a test may wait on this machine. Every bound a test waits for is what an idle machine
// needs, given generously, times the machine's pace: how many times longer a known step takes here
// and now than it would on an idle core. A busy machine is slow but not wrong, so a wait that runs
// out there says nothing; scaled bounds let a test give one answer at any load.
//
// The pace is read once per process, at first use: KOVANE_TEST_PACE when it holds a number of 1 or
// more, else measured. The end-to-end cases and the shell tests have the same helper
// (tests/e2e/lib/pace.mjs, tests/support/pace.sh).

#include <chrono>
#include <functional>

namespace kovane::testing {

// 1 on an idle machine; more under load.
double pace();

// A bound of `idle` on an idle machine, scaled to this one.
std::chrono::milliseconds scaled(std::chrono::milliseconds idle);

// Checks `done` every `poll` until it holds (true) or scaled(`idle`) has passed (false).
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds idle,
                std::chrono::milliseconds poll = std::chrono::milliseconds(5));

}  // namespace kovane::testing
