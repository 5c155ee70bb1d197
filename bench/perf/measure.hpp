// Wall-clock timing with medians, and two pieces of work measured in turn so that a noisy,
// shared machine slows both sides alike.
#pragma once

#include <functional>
#include <sched.h>
#include <vector>

namespace bench {

double now();
double seconds(const std::function<void()> &work);
double median(std::vector<double> values);

struct Paired {
    double first = 0;  // median seconds of the first piece of work
    double second = 0; // median seconds of the second
    double ratio = 0;  // median of second / first over the pairs
};

// Runs first and second alternately, runs times each; beforeSecond, untimed, before each second.
Paired interleaved(int runs, const std::function<void()> &first, const std::function<void()> &second,
                   const std::function<void()> &beforeSecond = {});

// The first count processors of mask.
cpu_set_t firstProcessors(const cpu_set_t &mask, int count);

} // namespace bench
