// A periodic timer on a thread of its own, independent of any event loop: it raises a flag.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class UpdateTimer {
public:
    // Raises flag every period, the first time one period from now.
    UpdateTimer(std::atomic<bool> &flag, std::chrono::milliseconds period);
    // Stops the thread; a raise that is under way finishes first.
    ~UpdateTimer();

    UpdateTimer(const UpdateTimer &) = delete;
    UpdateTimer &operator=(const UpdateTimer &) = delete;

private:
    void tick(std::atomic<bool> &flag, std::chrono::milliseconds period);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};
