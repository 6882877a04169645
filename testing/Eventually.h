// Waiting for a state a test checks: the state is looked at again and again until it holds,
// with time only as a guard far beyond what it should take on a loaded machine, so that a
// test decides by the state and never by the machine's speed.
#pragma once

#include <chrono>
#include <thread>

namespace portalix::test {

// Whether `reached` holds before `guard` has passed, looked at every `step`.
template <class Condition>
bool eventually(Condition&& reached, std::chrono::nanoseconds guard = std::chrono::seconds(30),
                std::chrono::nanoseconds step = std::chrono::milliseconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!reached()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace portalix::test
