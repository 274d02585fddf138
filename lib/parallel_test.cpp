/*
 * Checks the index loop and the pipeline with several worker counts, including none, where the
 * calling thread does all the work. The pipeline tests put numbered items, let Put call `take` as
 * the window or budget fills, and drain the rest. Work callbacks may run on several threads at
 * once, so their counters are atomic; `take` runs only on the test's own thread and uses plain
 * variables.
 */
#include "parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace sheetkit {
namespace {

TEST(ForEachIndexTest, EveryIndexOnceWhateverTheThreads) {
  for (unsigned workers : {0U, 1U, 3U, 8U}) {
    std::vector<std::atomic<int>> seen(1000);
    ForEachIndex(seen.size(), workers, [&](std::size_t i) { ++seen[i]; });
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i].load(), 1) << workers << " " << i;
  }
}

TEST(ForEachIndexTest, AFailureIsThrownOnceAllHaveStopped) {
  std::atomic<int> done{0};
  EXPECT_THROW(ForEachIndex(200, 4,
                            [&](std::size_t i) {
                              if (i == 17) throw std::runtime_error("seventeen");
                              ++done;
                            }),
               std::runtime_error);
  // All but index 17, so those after it were not skipped.
  EXPECT_EQ(done.load(), 199);
}

// An item: its number, and what the work made of it.
struct Item {
  int number = 0;
  int square = 0;
};

TEST(PipelineTest, ItemsComeBackInOrderEachWorkedOnce) {
  for (unsigned workers : {0U, 1U, 4U}) {
    std::atomic<int> worked{0};
    std::vector<int> taken;
    // Declared after `worked`, so its destructor joins the workers before the counter they use is
    // gone.
    Pipeline<Item> pipeline(workers, 5, SIZE_MAX, [&](Item& item) {
      item.square = item.number * item.number;
      ++worked;
    });
    auto take = [&](Item& item) {
      EXPECT_EQ(item.square, item.number * item.number);
      taken.push_back(item.number);
    };
    for (int i = 0; i < 300; ++i) pipeline.Put({i, 0}, 1, take);
    pipeline.Drain(take);
    ASSERT_EQ(taken.size(), 300U) << workers;
    for (int i = 0; i < 300; ++i) EXPECT_EQ(taken[static_cast<std::size_t>(i)], i) << workers;
    EXPECT_EQ(worked.load(), 300) << workers;
  }
}

TEST(PipelineTest, NoMoreInHandThanTheWindowAndTheBudgetAllow) {
  struct Case {
    std::size_t window, budget, weight;
    int most;  // items in hand, the one just put among them, when the oldest is taken
  };
  const Case cases[] = {
      {4, SIZE_MAX, 1, 4},  // the window
      {8, 10, 4, 3},        // the budget: three weigh 12, over 10
      {8, 10, 50, 2},       // an item over the budget alone is kept alone
  };
  for (const Case& c : cases) {
    int put = 0, taken = 0, most = 0;
    Pipeline<Item> pipeline(2, c.window, c.budget, [](Item&) {});
    auto take = [&](Item&) {
      // The pipeline has already let go of the item being handed over, but `taken` is raised only
      // afterwards, so the difference still counts it.
      most = std::max(most, put - taken);
      ++taken;
    };
    for (int i = 0; i < 40; ++i) {
      ++put;
      pipeline.Put({i, 0}, c.weight, take);
      // Put returns only when fewer than `window` items are left: with a window of 4, at most 3.
      EXPECT_LT(static_cast<std::size_t>(put - taken), c.window);
    }
    pipeline.Drain(take);
    EXPECT_EQ(taken, 40);
    EXPECT_EQ(most, c.most) << c.window << " " << c.budget << " " << c.weight;
  }
}

TEST(PipelineTest, AFailedItemIsThrownWhenItsTurnComes) {
  std::vector<int> taken;
  // With a window of 4, Put of item i takes item i - 3, so the failure of 6 comes out of Put for
  // item 9, before `take` sees 6.
  Pipeline<Item> pipeline(3, 4, SIZE_MAX, [](Item& item) {
    if (item.number == 6) throw std::runtime_error("six");
  });
  auto take = [&](Item& item) { taken.push_back(item.number); };
  EXPECT_THROW(
      {
        for (int i = 0; i < 20; ++i) pipeline.Put({i, 0}, 1, take);
        pipeline.Drain(take);
      },
      std::runtime_error);
  EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace sheetkit
