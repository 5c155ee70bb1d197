// Wall-clock and processor timing with medians, and two pieces of work measured in turn so that a
// noisy, shared machine slows both sides alike.
#pragma once

#include <functional>
#include <sched.h>
#include <vector>

namespace bench {

double now();
// Processor seconds of this process so far, every thread's.
double processorNow();

struct Times {
    double wall = 0;
    double cpu = 0; // processor seconds of every thread of this process meanwhile
};
Times timed(const std::function<void()> &work);
double seconds(const std::function<void()> &work);
double median(std::vector<double> values);

struct Paired {
    Times first;  // median times of the first piece of work
    Times second; // median times of the second
    Times ratio;  // median of second / first over the pairs
};

// Runs first and second alternately, runs times each; beforeSecond, untimed, before each second.
Paired interleaved(int runs, const std::function<void()> &first, const std::function<void()> &second,
                   const std::function<void()> &beforeSecond = {});

// The first count processors of mask.
cpu_set_t firstProcessors(const cpu_set_t &mask, int count);

} // namespace bench
