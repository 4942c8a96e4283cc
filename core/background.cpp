/*
 * Runs work on detached threads and counts it under one mutex, from before the thread starts until
 * its work is destroyed, so callers can wait for zero.
 */
#include "background.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace background {

namespace {

std::mutex g_mutex;
std::condition_variable g_ended;
int g_running = 0;

} // namespace

void Run(std::function<void()> work)
{
    {
        const std::lock_guard lock(g_mutex);
        ++g_running;
    }
    try {
        std::thread([work = std::move(work)]() mutable {
            work();
            work = nullptr; // what it held goes before it counts as ended
            const std::lock_guard lock(g_mutex);
            --g_running;
            // Notified under the lock, so a waiter cannot return and let g_ended be destroyed
            // during this call.
            g_ended.notify_all();
        }).detach();
    } catch (...) {
        // No thread started to lower the count, so it is undone here.
        const std::lock_guard lock(g_mutex);
        --g_running;
        throw;
    }
}

int Running()
{
    const std::lock_guard lock(g_mutex);
    return g_running;
}

// False if work is still running when the time is up.
bool WaitForAll(int milliseconds)
{
    std::unique_lock lock(g_mutex);
    return g_ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return g_running == 0; });
}

} // namespace background
