// Work for the latest request only: a newer request supersedes a stuck
// older one, whose late result is thrown away, and nothing is announced
// once the owner has stopped, even by work that was stuck then.
#include "measure/latest_result.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

namespace vimbo {
namespace {

using namespace std::chrono_literals;

// Work that can be held until the test lets it go, and the owner's side:
// how often a result was announced, awaitable.
struct Bench {
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int started = 0;
    int announced = 0;
  };
  std::shared_ptr<State> s = std::make_shared<State>();
  LatestResult<std::string> latest{[s = s] {
    {
      std::lock_guard lock(s->mutex);
      ++s->announced;
    }
    s->changed.notify_all();
  }};

  ~Bench() { Open(); }
  LatestResult<std::string>::Work Held(std::string text) {
    return [s = s, text] {
      std::unique_lock lock(s->mutex);
      ++s->started;
      s->changed.notify_all();
      s->changed.wait(lock, [&] { return s->open; });
      return text;
    };
  }
  static LatestResult<std::string>::Work Quick(std::string text) {
    return [text] { return text; };
  }
  void Open() {
    {
      std::lock_guard lock(s->mutex);
      s->open = true;
    }
    s->changed.notify_all();
  }
  bool Announced(int times) {
    std::unique_lock lock(s->mutex);
    return s->changed.wait_for(lock, 10s, [&] { return s->announced >= times; });
  }
  bool Started(int times) {
    std::unique_lock lock(s->mutex);
    return s->changed.wait_for(lock, 10s, [&] { return s->started >= times; });
  }
  bool AllReturned() { return latest.WaitUntilIdle(10s); }
};

TEST(LatestResult, ANewerRequestWinsOverAStuckOlderOne) {
  Bench b;
  b.latest.Start(b.Held("old"));
  ASSERT_TRUE(b.Started(1));
  b.latest.Start(Bench::Quick("new"));
  ASSERT_TRUE(b.Announced(1));
  EXPECT_EQ(b.latest.Take(), "new");
  EXPECT_EQ(b.latest.Take(), std::nullopt);
  // The old work returns late: its result lands nowhere.
  b.Open();
  ASSERT_TRUE(b.AllReturned());
  EXPECT_EQ(b.latest.Take(), std::nullopt);
  std::lock_guard lock(b.s->mutex);
  EXPECT_EQ(b.s->announced, 1);
}

TEST(LatestResult, AClearedRequestDeliversNothing) {
  Bench b;
  b.latest.Start(b.Held("shown"));
  b.latest.Clear();
  b.Open();
  ASSERT_TRUE(b.AllReturned());
  EXPECT_EQ(b.latest.Take(), std::nullopt);
  // A result in but not yet taken is dropped too.
  b.latest.Start(Bench::Quick("next"));
  ASSERT_TRUE(b.Announced(1));
  b.latest.Clear();
  EXPECT_EQ(b.latest.Take(), std::nullopt);
}

TEST(LatestResult, StoppingWaitsLittleForStuckWorkAndAnnouncesNothingAfter) {
  Bench b;
  b.latest.Start(b.Held("stuck"));
  ASSERT_TRUE(b.Started(1));
  const auto before = std::chrono::steady_clock::now();
  b.latest.Stop(50ms);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  b.Open();
  ASSERT_TRUE(b.AllReturned());
  EXPECT_EQ(b.latest.Take(), std::nullopt);
  b.latest.Start(Bench::Quick("after"));
  EXPECT_EQ(b.latest.Running(), 0);
  std::lock_guard lock(b.s->mutex);
  EXPECT_EQ(b.s->announced, 0);
}

}  // namespace
}  // namespace vimbo
