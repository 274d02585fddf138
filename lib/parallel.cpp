/*
 * Threads, the caller among them, draw indices from one shared atomic counter, so uneven items
 * balance themselves.
 */
#include "parallel.h"

#include <atomic>

namespace sheetkit {

// hardware_concurrency may return 0 when it can't tell; the clamp makes that 1.
unsigned Workers() { return std::clamp(std::thread::hardware_concurrency(), 1U, 8U); }

void ForEachIndex(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::mutex failure_lock;
  std::exception_ptr failure;
  auto run = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        work(i);
      } catch (...) {
        std::lock_guard<std::mutex> hold(failure_lock);
        // The loop goes on after a failure, so the remaining indices still run.
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < workers && t < count; ++t) {
    try {
      threads.emplace_back(run);
    } catch (const std::system_error&) {
      break;
    }
  }
  run();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace sheetkit
