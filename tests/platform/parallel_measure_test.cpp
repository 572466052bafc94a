// Measuring on worker threads: every file answered once, a file that does
// not answer in time passed over as unreadable without holding up the rest.
#include "platform/parallel_measure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vimbo {
namespace {

using namespace std::chrono_literals;

// Files named "slow…" block until the test lets them go, as a file on a
// mount that hangs; "bad…" cannot be read; every other file measures as
// many twips wide as its name has characters.
class Files {
 public:
  // Lets go workers still blocked on a slow file when a test ends, also when a failed ASSERT
  // leaves the test early. A Release made before does no harm.
  ~Files() { Release(); }

  MeasurePictureFn Measure() {
    // The state outlives this object: a worker left waiting wakes later.
    return [s = state_](const Text& path) -> std::optional<LoadedPicture> {
      // Counted as the call begins, so a slow file counts while it still blocks. The counter is
      // atomic because several workers may call at once.
      ++s->calls;
      if (path.starts_with(u"slow")) {
        std::unique_lock lock(s->mutex);
        // The condition sends a worker woken without a release back to sleep, and lets a call that
        // comes after Release pass straight through.
        s->released.wait(lock, [&] { return s->release; });
        return LoadedPicture{1, 1};
      }
      if (path.starts_with(u"bad")) return std::nullopt;
      // The extension counts too: a7.jpg is 6 twips wide and a123.jpg is 8.
      return LoadedPicture{static_cast<float>(path.size()), 15};
    };
  }

  void Release() {
    {
      // The flag is set under the mutex, so a worker that has just tested it and is about to sleep
      // cannot miss the notice.
      std::lock_guard lock(state_->mutex);
      state_->release = true;
    }
    state_->released.notify_all();
  }

  int Calls() const { return state_->calls; }

 private:
  struct State {
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

std::vector<Text> Names(const std::vector<Text>& prefixes, int each) {
  std::vector<Text> names;
  for (int i = 0; i < each; ++i) {
    // The prefixes take turns: "slow" and "a" with 2 each give slow0.jpg, a0.jpg, slow1.jpg,
    // a1.jpg.
    for (const Text& p : prefixes) names.push_back(p + DecimalText(i) + u".jpg");
  }
  return names;
}

TEST(ParallelMeasure, EveryFileGetsItsOwnAnswer) {
  Files files;
  const std::vector<Text> paths = Names({u"a", u"bb", u"bad"}, 300);
  ParallelMeasure measuring(paths, files.Measure(), 10s, 4);
  measuring.Wait();
  ASSERT_TRUE(measuring.Done());
  const MeasuredPictures results = measuring.Results();
  ASSERT_EQ(results.size(), paths.size());
  for (const Text& path : paths) {
    // A null pointer means the path has no entry. A pointer to an empty optional means the file
    // was tried and not read.
    const std::optional<LoadedPicture>* answer = results.Find(path);
    ASSERT_NE(answer, nullptr);
    if (path.starts_with(u"bad")) {
      EXPECT_FALSE(answer->has_value());
    } else {
      ASSERT_TRUE(answer->has_value());
      EXPECT_EQ((*answer)->widthTwips, static_cast<float>(path.size()));
    }
  }
  EXPECT_EQ(results.Find(u"other.jpg"), nullptr);
  // 3 prefixes times 300 names. An unreadable file is not tried a second time.
  EXPECT_EQ(files.Calls(), 900);
  EXPECT_EQ(measuring.TimedOut(), 0u);
}

// A handler asks in order, but any order, a path twice or a path never
// measured must still find the right answer.
TEST(MeasuredPictures, LookupsInAnyOrderFindTheirOwnAnswer) {
  Files files;
  const std::vector<Text> paths = {u"a.jpg", u"bbb.jpg", u"bad.gif", u"cc.bmp", u"a.jpg"};
  ParallelMeasure measuring(paths, files.Measure(), 10s, 2);
  measuring.Wait();
  const MeasuredPictures results = measuring.Results();
  // The repeated a.jpg counts twice, so the size is 5 and not 4.
  EXPECT_EQ(results.size(), paths.size());
  const std::vector<Text> asked = {u"a.jpg",   u"bbb.jpg", u"cc.bmp", u"bbb.jpg",
                                   u"bad.gif", u"a.jpg",   u"x.jpg",  u"cc.bmp"};
  for (const Text& path : asked) {
    SCOPED_TRACE(ToUtf8(path));
    const std::optional<LoadedPicture>* answer = results.Find(path);
    if (path == u"x.jpg") {
      EXPECT_EQ(answer, nullptr);
    } else if (path == u"bad.gif") {
      ASSERT_NE(answer, nullptr);
      EXPECT_FALSE(answer->has_value());
    } else {
      ASSERT_NE(answer, nullptr);
      ASSERT_TRUE(answer->has_value());
      EXPECT_EQ((*answer)->widthTwips, static_cast<float>(path.size()));
    }
  }
  MeasuredPictures added;
  added.Add(u"p.gif", LoadedPicture{1, 2});
  added.Add(u"q.gif", std::nullopt);
  // Looked up in the reverse of the order added.
  ASSERT_NE(added.Find(u"q.gif"), nullptr);
  EXPECT_FALSE(added.Find(u"q.gif")->has_value());
  ASSERT_NE(added.Find(u"p.gif"), nullptr);
  EXPECT_EQ((*added.Find(u"p.gif"))->heightTwips, 2);
}

TEST(ParallelMeasure, FilesThatDoNotAnswerInTimeArePassedOverAndTheRestMeasured) {
  Files files;
  // More hanging files than workers: each late worker is replaced.
  std::vector<Text> paths = Names({u"slow", u"a"}, 5);
  std::atomic<int> done{0};
  {
    // The inner block ends the measuring while the 5 slow files still block. Its destructor must
    // return without waiting for them, as Release comes only after the block.
    ParallelMeasure measuring(paths, files.Measure(), 400ms, 2, [&] { ++done; });
    measuring.Wait();
    const MeasuredPictures results = measuring.Results();
    for (const Text& path : paths) {
      ASSERT_NE(results.Find(path), nullptr);
      // A late file has an entry without a value, just like an unreadable one. Only TimedOut tells
      // the two apart.
      EXPECT_EQ(results.Find(path)->has_value(), !path.starts_with(u"slow")) << ToUtf8(path);
    }
    EXPECT_EQ(measuring.TimedOut(), 5u);
  }
  // A count and not a flag, so that a callback made twice would show.
  EXPECT_EQ(done, 1);
  // The abandoned workers return once their files answer; their answers
  // land nowhere.
  files.Release();
}

TEST(ParallelMeasure, NoFilesIsDoneAtOnce) {
  Files files;
  bool done = false;
  {
    // With no file to finish last, the callback must still come.
    ParallelMeasure measuring({}, files.Measure(), 1s, 4, [&] { done = true; });
    EXPECT_TRUE(measuring.WaitFor(5s));
    EXPECT_EQ(measuring.Results().size(), 0u);
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(files.Calls(), 0);
}

TEST(ParallelMeasure, StoppingEarlyLeavesWithoutWaitingForAHangingFile) {
  Files files;
  bool done = false;
  {
    // The limit of an hour keeps the file from being passed over during the test. The measuring is
    // thus destroyed unfinished, and then its callback must not come.
    ParallelMeasure measuring({u"slow.jpg"}, files.Measure(), 1h, 1, [&] { done = true; });
    EXPECT_FALSE(measuring.WaitFor(50ms));
    EXPECT_FALSE(measuring.Done());
  }
  EXPECT_FALSE(done);
  files.Release();
}

TEST(ParallelMeasure, FilesKnownByTheirPlaceAnswerByTheirPlace) {
  Files files;
  const std::vector<Text> names = Names({u"a", u"bad", u"slow"}, 4);
  // The function holds its own copy of measure, and with it the shared state, but only refers to
  // names, which is declared earlier and so outlives measuring. A slow call reads its path before
  // it blocks, not after it wakes.
  ParallelMeasure measuring(
      names.size(), [&, measure = files.Measure()](std::size_t i) { return measure(names[i]); },
      300ms, 4);
  measuring.Wait();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::optional<LoadedPicture>* answer = measuring.Answer(i);
    if (names[i].starts_with(u"slow")) {
      // Asked by place, a late file has no answer at all, where Results gives it an entry without
      // a value.
      EXPECT_EQ(answer, nullptr) << ToUtf8(names[i]);
    } else if (names[i].starts_with(u"bad")) {
      ASSERT_NE(answer, nullptr);
      EXPECT_FALSE(answer->has_value());
    } else {
      ASSERT_NE(answer, nullptr);
      ASSERT_TRUE(answer->has_value());
      EXPECT_EQ((*answer)->widthTwips, static_cast<float>(names[i].size()));
    }
  }
  EXPECT_EQ(measuring.TimedOut(), 4u);
  files.Release();
}

// Files that each answer only once `together` of them are being measured
// at the same moment (or, failing that, after a long while, unread).
class Meeting {
 public:
  explicit Meeting(int together) : together_(together) {}

  std::optional<LoadedPicture> Measure() {
    std::unique_lock lock(mutex_);
    ++inside_;
    // The peak does not fall when calls leave, which is what the wait below relies on.
    most_ = std::max(most_, inside_);
    met_.notify_all();
    // Tests the peak and not inside_: the fourth of four calls may leave, bringing inside_ down to
    // 3, before the first wakes and looks. The 10s end before the test's limit of 60s, so a failed
    // meeting shows as an unread file.
    const bool met = met_.wait_for(lock, 10s, [&] { return most_ >= together_; });
    --inside_;
    if (!met) return std::nullopt;
    return LoadedPicture{1, 1};
  }

  int Most() {
    std::lock_guard lock(mutex_);
    return most_;
  }

 private:
  const int together_;
  std::mutex mutex_;
  std::condition_variable met_;
  int inside_ = 0;
  int most_ = 0;
};

TEST(ParallelMeasure, SlowFilesOfAShortListAreMeasuredSideBySide) {
  // Four files on four threads: if one worker held two of them in turn, the four could not meet
  // and the answers would be empty.
  Meeting meeting(4);
  ParallelMeasure measuring(
      4, [&](std::size_t) { return meeting.Measure(); }, 60s, 4);
  measuring.Wait();
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_NE(measuring.Answer(i), nullptr);
    EXPECT_TRUE(measuring.Answer(i)->has_value()) << i;
  }
}

TEST(ParallelMeasure, NoMoreFilesInHandAtOnceThanThreads) {
  std::mutex mutex;
  int inside = 0;
  int most = 0;
  const auto measure = [&](std::size_t) -> std::optional<LoadedPicture> {
    {
      std::lock_guard lock(mutex);
      // Raised and compared under one lock, so no peak is missed between the two.
      most = std::max(most, ++inside);
    }
    // Slept without the lock. With it held, the calls would run one by one and the peak would stay
    // 1 whatever the thread count.
    std::this_thread::sleep_for(200us);
    std::lock_guard lock(mutex);
    --inside;
    return LoadedPicture{1, 1};
  };
  ParallelMeasure measuring(500, measure, 10s, 3);
  measuring.Wait();
  EXPECT_LE(most, 3);
}

// One measuring after another, as drops come: each has its own answers.
TEST(ParallelMeasure, MeasuringsOneAfterAnotherKeepTheirOwnAnswers) {
  // The rounds go from fewer files than the 4 threads to many more.
  for (int round = 1; round <= 50; ++round) {
    ParallelMeasure measuring(
        round,
        [&](std::size_t i) {
          // The width names the round and the height the place: place 3 of round 7 must answer {7,
          // 3}, so an answer from another round or place shows.
          return LoadedPicture{float(round), float(i)};
        },
        10s, 4);
    measuring.Wait();
    for (int i = 0; i < round; ++i) {
      ASSERT_NE(measuring.Answer(i), nullptr);
      ASSERT_TRUE(measuring.Answer(i)->has_value());
      EXPECT_EQ((*measuring.Answer(i))->widthTwips, float(round));
      EXPECT_EQ((*measuring.Answer(i))->heightTwips, float(i));
    }
  }
}

TEST(MeasuringThreads, AtLeastTwoAtMostEightNeverMoreThanFiles) {
  EXPECT_EQ(MeasuringThreads(1), 1u);
  EXPECT_GE(MeasuringThreads(2), 2u);
  // Only bounds are checked here: for 100000 files any number from 2 to 8 passes.
  EXPECT_LE(MeasuringThreads(100000), 8u);
  EXPECT_GE(MeasuringThreads(100000), 2u);
}

}  // namespace
}  // namespace vimbo
