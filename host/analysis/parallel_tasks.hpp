// Work split into numbered tasks, claimed in turn by a few threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace host {

// Runs work(task) for every task in [0, tasks) on up to threads threads, this one included. work
// must not throw.
template <typename Work> void eachTask(size_t tasks, unsigned threads, const Work &work) {
    std::atomic<size_t> claimed{0};
    auto run = [&] {
        for (size_t task; (task = claimed.fetch_add(1)) < tasks;)
            work(task);
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads && t < tasks; ++t) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error &) {
            break; // the threads there do the rest
        }
    }
    run();
    for (std::thread &helper : helpers)
        helper.join();
}

// Splits [0, count) into parts runs of equal length (the last one shorter, some empty when count
// is small) and runs work(part, begin, end) for each, as eachTask does.
template <typename Work> void eachPart(size_t count, size_t parts, unsigned threads, const Work &work) {
    size_t length = (count + parts - 1) / parts;
    eachTask(parts, threads, [&](size_t part) {
        size_t begin = std::min(count, part * length);
        work(part, begin, std::min(count, begin + length));
    });
}

} // namespace host
