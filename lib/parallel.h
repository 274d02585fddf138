// Work side by side on the machine's processors, for the programs that
// read a whole design: the same result as the work done in order, in the
// order of the items.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace sheetkit {

// The threads a design is worked on with: the processors, at most 8.
unsigned Workers();

// Runs work(0) .. work(count - 1) on up to `workers` threads, the calling
// one among them; each index once. The first exception thrown is thrown
// here once all have stopped. Where no thread can be had, the calling
// thread does all.
void ForEachIndex(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& work);

// Items worked on side by side in the order they come and taken back in
// that order, at most `window` of them in hand at once, and more than one
// only while their weights come to no more than `budget`: while the taker
// deals with one, the workers go on with those after it. Each item is
// worked on once, by a worker or, where none could be started or none has
// begun it yet, by the taker when it comes to take it. The workers are
// started with the first item.
template <typename Item>
class Pipeline {
 public:
  Pipeline(unsigned workers, std::size_t window, std::size_t budget, std::function<void(Item&)> work)
      : workers_(workers), window_(std::max<std::size_t>(window, 1)), budget_(budget), work_(std::move(work)) {}
  ~Pipeline() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Adds `item` of `weight`; while the window is full or over its budget,
  // hands the oldest to `take` first.
  void Put(Item item, std::size_t weight, const std::function<void(Item&)>& take) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      slots_.push_back(std::make_unique<Slot>(std::move(item), weight));
      weight_ += weight;
    }
    ready_.notify_one();
    if (!started_) Start();
    for (;;) {
      std::size_t count = 0, weight_in_hand = 0;
      {
        std::lock_guard<std::mutex> hold(lock_);
        count = slots_.size();
        weight_in_hand = weight_;
      }
      if (count < window_ && (count <= 1 || weight_in_hand <= budget_)) break;
      TakeOldest(take);
    }
  }
  // Hands every item left to `take`, in order.
  void Drain(const std::function<void(Item&)>& take) {
    while (InHand() > 0) TakeOldest(take);
  }

 private:
  struct Slot {
    Slot(Item i, std::size_t w) : item(std::move(i)), weight(w) {}
    Item item;
    std::size_t weight;
    bool done = false;
    std::exception_ptr failure;
  };

  void Start() {
    started_ = true;
    for (unsigned t = 0; t < workers_; ++t) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  std::size_t InHand() {
    std::lock_guard<std::mutex> hold(lock_);
    return slots_.size();
  }
  // Works on `slot` without the lock, and says when it is done.
  void WorkOn(Slot& slot, std::unique_lock<std::mutex>& hold) {
    hold.unlock();
    try {
      work_(slot.item);
    } catch (...) {
      slot.failure = std::current_exception();
    }
    hold.lock();
    slot.done = true;
    done_.notify_all();
  }
  void Work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      ready_.wait(hold, [this] { return stop_ || begun_ < taken_ + slots_.size(); });
      if (stop_) return;
      Slot& slot = *slots_[begun_++ - taken_];
      WorkOn(slot, hold);
    }
  }
  void TakeOldest(const std::function<void(Item&)>& take) {
    std::unique_lock<std::mutex> hold(lock_);
    Slot& oldest = *slots_.front();
    if (begun_ == taken_) {
      ++begun_;
      WorkOn(oldest, hold);
    }
    done_.wait(hold, [&oldest] { return oldest.done; });
    std::unique_ptr<Slot> slot = std::move(slots_.front());
    slots_.pop_front();
    ++taken_;
    weight_ -= slot->weight;
    hold.unlock();
    if (slot->failure) std::rethrow_exception(slot->failure);
    take(slot->item);
  }

  const unsigned workers_;
  const std::size_t window_;
  const std::size_t budget_;
  const std::function<void(Item&)> work_;
  std::vector<std::thread> threads_;
  bool started_ = false;
  std::mutex lock_;
  std::condition_variable ready_;  // an item waits to be begun, or the end
  std::condition_variable done_;   // an item is done
  std::deque<std::unique_ptr<Slot>> slots_;  // in hand, oldest first
  std::size_t taken_ = 0;  // items handed back so far
  std::size_t begun_ = 0;  // items begun so far (those before it in hand, or taken)
  std::size_t weight_ = 0;  // of the items in hand
  bool stop_ = false;
};



}  // namespace sheetkit
