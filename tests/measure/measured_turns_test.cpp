// Handlers run in turn once their files are measured: the handler sees the
// measured sizes, what comes while files are measured runs after it in the
// order it came, and a window that goes drops what waits.
#include "measure/measured_turns.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

namespace vimbo {
namespace {

using namespace std::chrono_literals;

// Files named "slow…" answer only once the test lets them go; every other
// file measures as many twips wide as its name has characters. The
// measuring's "every answer is in" call is counted and can be awaited, as a
// platform's posted message would be.
class Turns {
 public:
  Turns()
      : turns(
            [s = state_](const Text& path) -> std::optional<PictureSize> {
              if (path.starts_with(u"slow")) {
                std::unique_lock lock(s->mutex);
                s->changed.wait(lock, [&] { return s->released; });
              }
              return PictureSize{static_cast<float>(path.size()), 15};
            },
            [this](const MeasuredPictures* measured) { provided = measured; },
            [s = state_] {
              {
                std::lock_guard lock(s->mutex);
                ++s->answered;
              }
              s->changed.notify_all();
            }) {}
  ~Turns() { Release(); }

  void Release() {
    {
      std::lock_guard lock(state_->mutex);
      state_->released = true;
    }
    state_->changed.notify_all();
  }
  // Waits until that many measurings told they have every answer.
  bool AnsweredTimes(int times) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, 10s, [&] { return state_->answered >= times; });
  }

  // A handler that logs its name and the width it finds for path.
  MeasuredTurns::Task Logs(std::string name, Text path = {}) {
    return [this, name, path] {
      std::string entry = name;
      if (!path.empty()) {
        const std::optional<PictureSize>* answer = provided ? provided->Find(path) : nullptr;
        entry += answer && *answer ? "=" + std::to_string(int((*answer)->width)) : "=?";
      }
      log.push_back(entry);
    };
  }

  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int answered = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  const MeasuredPictures* provided = nullptr;
  std::vector<std::string> log;
  MeasuredTurns turns;
};

TEST(MeasuredTurns, AQuickMeasuringRunsTheHandlerAtOnceWithTheSizes) {
  Turns t;
  t.turns.Run({u"a.gif", u"bb.jpg"}, t.Logs("drop", u"bb.jpg"), 10s);
  EXPECT_EQ(t.log, std::vector<std::string>{"drop=6"});
  EXPECT_FALSE(t.turns.Busy());
  EXPECT_EQ(t.provided, nullptr);
  // The measuring's late "done" finds nothing left to finish.
  ASSERT_TRUE(t.AnsweredTimes(1));
  EXPECT_FALSE(t.turns.Finish());
  // Nothing to measure: the handler runs at once.
  t.turns.Run({}, t.Logs("empty"), 0ms);
  EXPECT_EQ(t.log.back(), "empty");
}

TEST(MeasuredTurns, WhatComesWhileMeasuringRunsAfterTheHandlerInOrder) {
  Turns t;
  t.turns.Run({u"a.gif", u"slow.jpg"}, t.Logs("first", u"slow.jpg"), 10ms);
  ASSERT_TRUE(t.turns.Busy());
  t.turns.RunInTurn(t.Logs("key"));
  t.turns.Run({u"ccc.bmp"}, t.Logs("second", u"ccc.bmp"), 10s);
  t.turns.RunInTurn(t.Logs("click"));
  EXPECT_TRUE(t.log.empty());
  EXPECT_EQ(t.turns.Waiting(), 3u);
  EXPECT_FALSE(t.turns.ReadyToFinish());
  EXPECT_FALSE(t.turns.Finish());

  t.Release();
  ASSERT_TRUE(t.AnsweredTimes(1));
  EXPECT_TRUE(t.turns.ReadyToFinish());
  EXPECT_TRUE(t.turns.Finish());
  EXPECT_EQ(t.log, (std::vector<std::string>{"first=8", "key", "second=7", "click"}));
  EXPECT_FALSE(t.turns.Busy());
  EXPECT_EQ(t.turns.Waiting(), 0u);
  EXPECT_EQ(t.provided, nullptr);
}

TEST(MeasuredTurns, AWaitingRunThatMeasuresAgainHoldsWhatFollowsIt) {
  Turns t;
  t.turns.Run({u"slow1.jpg"}, t.Logs("first"), 0ms);
  t.turns.RunInTurn(t.Logs("a"));
  t.turns.Run({u"slow2.jpg"}, t.Logs("second", u"slow2.jpg"), 0ms);
  t.turns.RunInTurn(t.Logs("b"));
  t.Release();
  ASSERT_TRUE(t.AnsweredTimes(1));
  // Released already, the second measuring may or may not be in within no
  // wait at all: either way b runs only after the second handler.
  t.turns.Finish();
  if (t.turns.Busy()) {
    EXPECT_EQ(t.log, (std::vector<std::string>{"first", "a"}));
    ASSERT_TRUE(t.AnsweredTimes(2));
    EXPECT_TRUE(t.turns.Finish());
  }
  EXPECT_EQ(t.log, (std::vector<std::string>{"first", "a", "second=9", "b"}));
}

// The user stops waiting: the handler runs with the files still
// unanswered passed over, and what waited runs after it.
TEST(MeasuredTurns, PassingOverRunsTheHandlerWithoutTheFilesStillUnanswered) {
  Turns t;
  t.turns.Run({u"slow.jpg", u"aa.gif"}, t.Logs("drop", u"slow.jpg"), 10ms);
  ASSERT_TRUE(t.turns.Busy());
  t.turns.RunInTurn(t.Logs("key"));
  t.turns.PassOver();
  ASSERT_TRUE(t.AnsweredTimes(1));
  EXPECT_TRUE(t.turns.Finish());
  EXPECT_EQ(t.log, (std::vector<std::string>{"drop=?", "key"}));
  EXPECT_FALSE(t.turns.Busy());
  // Nothing measured: nothing to pass over.
  t.turns.PassOver();
  EXPECT_FALSE(t.turns.Finish());
}

TEST(MeasuredTurns, CancellingDropsTheHandlerAndWhatWaits) {
  Turns t;
  t.turns.Run({u"slow.jpg"}, t.Logs("drop"), 0ms);
  t.turns.RunInTurn(t.Logs("key"));
  t.turns.Cancel();
  EXPECT_FALSE(t.turns.Busy());
  EXPECT_EQ(t.turns.Waiting(), 0u);
  t.Release();
  EXPECT_FALSE(t.turns.Finish());
  EXPECT_TRUE(t.log.empty());
  // The next input runs at once.
  t.turns.RunInTurn(t.Logs("click"));
  EXPECT_EQ(t.log, std::vector<std::string>{"click"});
}

}  // namespace
}  // namespace vimbo
