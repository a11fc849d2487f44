#pragma once

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

// Calls `each(i)` for every i in [0, count) on up to `maxThreads` threads
// (the calling thread is one of them) and returns once every call has
// returned. Each index is taken once. The threads are plain std::threads,
// joined before the return, so whatever the calls wrote is visible to the
// caller afterwards.
template <typename Each>
void parallelEach(size_t count, Each&& each, int maxThreads = QThread::idealThreadCount())
{
    const size_t helpers = std::min(count, size_t(std::max(maxThreads, 1))) - (count ? 1 : 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < count; i = next++)
            each(i);
    };
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (size_t k = 0; k < helpers; ++k)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
}
