/*
 * The worker sleeps on a condition variable, so destruction can interrupt the wait.
 */
#include "ui/update_timer.hpp"

UpdateTimer::UpdateTimer(std::atomic<bool> &flag, std::chrono::milliseconds period)
    : thread_(&UpdateTimer::tick, this, std::ref(flag), period) {}

UpdateTimer::~UpdateTimer() {
    {
        // Without the mutex, tick() could miss the wake-up between its check and its wait.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void UpdateTimer::tick(std::atomic<bool> &flag, std::chrono::milliseconds period) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto due = std::chrono::steady_clock::now() + period;
    while (!wake_.wait_until(lock, due, [this] { return stopping_; })) {
        flag.store(true, std::memory_order_relaxed);
        // Counts from the old deadline, so delays don't accumulate.
        due += period;
    }
}
