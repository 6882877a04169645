// The CPU time of a piece of work for tests that compare its cost at two sizes.
#pragma once

#include <time.h>

#include <algorithm>
#include <functional>

namespace portalix::test {

// The least CPU time of the calling thread over three runs of `work`, so that another
// program on the machine does not decide a ratio.
inline double leastCpuSeconds(const std::function<void()>& work)
{
    double least = 1e9;
    for (int run = 0; run < 3; ++run) {
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        work();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        least = std::min(least, static_cast<double>(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9);
    }
    return least;
}

}  // namespace portalix::test
