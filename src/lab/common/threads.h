#pragma once

#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

// Runs work() on the calling thread and on up to jobs - 1 more, fewer where
// the system gives no thread (a memory limit, too many processes): the work is
// shared through counters, so any number of threads finishes it. A bad_alloc
// in any of them sets outOfMemory, which the work watches to stop early.
template <typename Work>
void onThreads(unsigned jobs, std::atomic<bool>& outOfMemory, Work&& work) {
  auto guarded = [&]() noexcept {
    try {
      work();
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  };
  std::vector<std::thread> threads;
  try {
    threads.reserve(jobs > 0 ? jobs - 1 : 0);
    for (unsigned i = 1; i < jobs; ++i) threads.emplace_back(guarded);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  guarded();
  for (std::thread& t : threads) t.join();
}
