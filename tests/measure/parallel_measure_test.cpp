// Measuring on worker threads: every file answered once, a file that does
// not answer in time passed over as unreadable without holding up the rest.
#include "measure/parallel_measure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "measure/latest_result.h"

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace vimbo {
namespace {

using namespace std::chrono_literals;

// Files named "slow…" block until the test lets them go, as a file on a
// mount that hangs; "bad…" cannot be read; every other file measures as
// many twips wide as its name has characters.
class Files {
 public:
  ~Files() { Release(); }

  MeasurePictureFn Measure() {
    // The state outlives this object: a worker left waiting wakes later.
    return [s = state_](const Text& path) -> std::optional<PictureSize> {
      ++s->calls;
      if (path.starts_with(u"slow")) {
        std::unique_lock lock(s->mutex);
        s->released.wait(lock, [&] { return s->release; });
        return PictureSize{1, 1};
      }
      if (path.starts_with(u"bad")) return std::nullopt;
      return PictureSize{static_cast<float>(path.size()), 15};
    };
  }

  void Release() {
    {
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
    const std::optional<PictureSize>* answer = results.Find(path);
    ASSERT_NE(answer, nullptr);
    if (path.starts_with(u"bad")) {
      EXPECT_FALSE(answer->has_value());
    } else {
      ASSERT_TRUE(answer->has_value());
      EXPECT_EQ((*answer)->width, static_cast<float>(path.size()));
    }
  }
  EXPECT_EQ(results.Find(u"other.jpg"), nullptr);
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
  EXPECT_EQ(results.size(), paths.size());
  const std::vector<Text> asked = {u"a.jpg",   u"bbb.jpg", u"cc.bmp", u"bbb.jpg",
                                   u"bad.gif", u"a.jpg",   u"x.jpg",  u"cc.bmp"};
  for (const Text& path : asked) {
    SCOPED_TRACE(ToUtf8(path));
    const std::optional<PictureSize>* answer = results.Find(path);
    if (path == u"x.jpg") {
      EXPECT_EQ(answer, nullptr);
    } else if (path == u"bad.gif") {
      ASSERT_NE(answer, nullptr);
      EXPECT_FALSE(answer->has_value());
    } else {
      ASSERT_NE(answer, nullptr);
      ASSERT_TRUE(answer->has_value());
      EXPECT_EQ((*answer)->width, static_cast<float>(path.size()));
    }
  }
  MeasuredPictures added;
  added.Add(u"p.gif", PictureSize{1, 2});
  added.Add(u"q.gif", std::nullopt);
  ASSERT_NE(added.Find(u"q.gif"), nullptr);
  EXPECT_FALSE(added.Find(u"q.gif")->has_value());
  ASSERT_NE(added.Find(u"p.gif"), nullptr);
  EXPECT_EQ((*added.Find(u"p.gif"))->height, 2);
}

TEST(ParallelMeasure, FilesThatDoNotAnswerInTimeArePassedOverAndTheRestMeasured) {
  Files files;
  // More hanging files than workers: each late worker is replaced.
  std::vector<Text> paths = Names({u"slow", u"a"}, 5);
  std::atomic<int> done{0};
  {
    ParallelMeasure measuring(paths, files.Measure(), 400ms, 2, [&] { ++done; });
    measuring.Wait();
    const MeasuredPictures results = measuring.Results();
    for (const Text& path : paths) {
      ASSERT_NE(results.Find(path), nullptr);
      EXPECT_EQ(results.Find(path)->has_value(), !path.starts_with(u"slow")) << ToUtf8(path);
    }
    EXPECT_EQ(measuring.TimedOut(), 5u);
  }
  EXPECT_EQ(done, 1);
  // The abandoned workers return once their files answer; their answers
  // land nowhere.
  files.Release();
}

TEST(ParallelMeasure, NoFilesIsDoneAtOnce) {
  Files files;
  bool done = false;
  {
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
  ParallelMeasure measuring(
      names.size(), [&, measure = files.Measure()](std::size_t i) { return measure(names[i]); },
      300ms, 4);
  measuring.Wait();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::optional<PictureSize>* answer = measuring.Answer(i);
    if (names[i].starts_with(u"slow")) {
      EXPECT_EQ(answer, nullptr) << ToUtf8(names[i]);
    } else if (names[i].starts_with(u"bad")) {
      ASSERT_NE(answer, nullptr);
      EXPECT_FALSE(answer->has_value());
    } else {
      ASSERT_NE(answer, nullptr);
      ASSERT_TRUE(answer->has_value());
      EXPECT_EQ((*answer)->width, static_cast<float>(names[i].size()));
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

  std::optional<PictureSize> Measure() {
    std::unique_lock lock(mutex_);
    ++inside_;
    most_ = std::max(most_, inside_);
    met_.notify_all();
    const bool met = met_.wait_for(lock, 10s, [&] { return most_ >= together_; });
    --inside_;
    if (!met) return std::nullopt;
    return PictureSize{1, 1};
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
  Meeting meeting(4);
  ParallelMeasure measuring(
      4, [&](std::size_t) { return meeting.Measure(); }, 60s, 4);
  measuring.Wait();
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_NE(measuring.Answer(i), nullptr);
    EXPECT_TRUE(measuring.Answer(i)->has_value()) << i;
  }
}

// Files are taken in runs that grow while they answer fast: the files a
// worker took along with one that then hangs are measured by the others,
// long before the hanging one runs out of time.
TEST(ParallelMeasure, FilesQueuedBehindOneThatHangsGoToTheOtherWorkers) {
  constexpr std::size_t kFiles = 2000;
  constexpr std::size_t kHanging = 1500;  // after many fast ones: runs are long by then
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  std::size_t measured = 0;
  const auto measure = [&](std::size_t index) -> std::optional<PictureSize> {
    std::unique_lock lock(mutex);
    if (index == kHanging) {
      changed.wait(lock, [&] { return released; });
    } else {
      ++measured;
      changed.notify_all();
    }
    return PictureSize{1, 1};
  };
  ParallelMeasure measuring(kFiles, measure, 60s, 2);
  {
    // Every other file is measured while the one still hangs (a generous
    // wait: the limit is a minute).
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 30s, [&] { return measured == kFiles - 1; }))
        << measured << " of " << kFiles - 1;
    released = true;
  }
  changed.notify_all();
  measuring.Wait();
  for (std::size_t i = 0; i < kFiles; ++i) ASSERT_NE(measuring.Answer(i), nullptr) << i;
}

TEST(ParallelMeasure, NoMoreFilesInHandAtOnceThanThreads) {
  std::mutex mutex;
  int inside = 0;
  int most = 0;
  const auto measure = [&](std::size_t) -> std::optional<PictureSize> {
    {
      std::lock_guard lock(mutex);
      most = std::max(most, ++inside);
    }
    std::this_thread::sleep_for(200us);
    std::lock_guard lock(mutex);
    --inside;
    return PictureSize{1, 1};
  };
  ParallelMeasure measuring(500, measure, 10s, 3);
  measuring.Wait();
  EXPECT_LE(most, 3);
}

// One measuring after another, as drops come: each has its own answers.
TEST(ParallelMeasure, MeasuringsOneAfterAnotherKeepTheirOwnAnswers) {
  for (int round = 1; round <= 50; ++round) {
    ParallelMeasure measuring(
        round,
        [&](std::size_t i) {
          return PictureSize{float(round), float(i)};
        },
        10s, 4);
    measuring.Wait();
    for (int i = 0; i < round; ++i) {
      ASSERT_NE(measuring.Answer(i), nullptr);
      ASSERT_TRUE(measuring.Answer(i)->has_value());
      EXPECT_EQ((*measuring.Answer(i))->width, float(round));
      EXPECT_EQ((*measuring.Answer(i))->height, float(i));
    }
  }
}

// A share that hangs: files under "/share/" answer only once the test lets
// them go; every other file measures 1 by 1. Counts the reads that hang at
// the same moment, each on a thread of its own.
class HangingShare {
 public:
  ~HangingShare() { Release(); }

  MeasurePictureFn Measure() {
    return [s = state_](const Text& path) -> std::optional<PictureSize> {
      if (!path.starts_with(u"/share/")) return PictureSize{1, 1};
      std::unique_lock lock(s->mutex);
      s->most = std::max(s->most, ++s->hanging);
      s->released.wait(lock, [&] { return s->release; });
      --s->hanging;
      return PictureSize{2, 2};
    };
  }
  void Release() {
    {
      std::lock_guard lock(state_->mutex);
      state_->release = true;
    }
    state_->released.notify_all();
  }
  int Most() {
    std::lock_guard lock(state_->mutex);
    return state_->most;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    int hanging = 0;
    int most = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

std::vector<Text> OnShare(int files, const Text& folder = u"/share/") {
  std::vector<Text> paths;
  for (int i = 0; i < files; ++i) paths.push_back(folder + DecimalText(i) + u".jpg");
  return paths;
}

// However many files hang, and however many drops bring them: the threads
// stuck in them stay few, each drop is done within a few time limits (the
// files that could not be read passed over), and the files elsewhere are
// measured.
TEST(ParallelMeasure, FilesOnAShareThatHangsCostFewThreadsAndABoundedWait) {
  HangingShare share;
  struct Drop {
    const char* what;
    std::vector<Text> paths;
  };
  std::vector<Drop> drops = {{"2,000 on the share between two local", OnShare(2000)},
                             {"the share again", OnShare(2000)},
                             {"another folder of the share", OnShare(500, u"/share/b/")},
                             {"local pictures alone", {}}};
  drops[0].paths.insert(drops[0].paths.begin(), u"/local/first.jpg");
  drops[0].paths.push_back(u"/local/last.jpg");
  for (int i = 0; i < 100; ++i) drops[3].paths.push_back(u"/local/" + DecimalText(i) + u".gif");
  for (const Drop& drop : drops) {
    SCOPED_TRACE(drop.what);
    ParallelMeasure measuring(drop.paths, share.Measure(), 500ms, 8);
    ASSERT_TRUE(measuring.WaitFor(10s));
    const MeasuredPictures results = measuring.Results();
    for (const Text& path : drop.paths) {
      ASSERT_NE(results.Find(path), nullptr);
      if (!path.starts_with(u"/share/")) {
        EXPECT_TRUE(results.Find(path)->has_value()) << ToUtf8(path);
      }
    }
    EXPECT_LE(WorkerThreads(), kMostWorkerThreads);
    EXPECT_LE(share.Most(), static_cast<int>(kMostWorkerThreads));
  }
  share.Release();
}

// A drop in which every worker's file hangs and no other thread can be had:
// what is left is passed over once nothing has answered for two time limits.
TEST(ParallelMeasure, WithNoThreadToSpareADropIsPassedOverAfterTwoTimeLimits) {
  HangingShare share;
  std::vector<std::unique_ptr<ParallelMeasure>> stuck;
  // Every thread the pool may have, stuck in a file of a folder of its own.
  for (std::size_t i = 0; i < kMostWorkerThreads; ++i) {
    stuck.push_back(std::make_unique<ParallelMeasure>(
        std::vector<Text>{u"/share/" + DecimalText(int(i)) + u"/a.jpg"}, share.Measure(), 1h, 1));
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (share.Most() <= int(i) && std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
    ASSERT_GT(share.Most(), int(i));
  }
  ASSERT_EQ(WorkerThreads(), kMostWorkerThreads);
  ParallelMeasure measuring({u"/local/a.jpg", u"/local/b.jpg"}, share.Measure(), 100ms, 2);
  ASSERT_TRUE(measuring.WaitFor(10s));
  EXPECT_EQ(measuring.TimedOut(), 2u);
  EXPECT_FALSE(measuring.Results().Find(u"/local/a.jpg")->has_value());
  stuck.clear();
  share.Release();
}

// The user gives up waiting: whatever has no answer yet is passed over at
// once, what answered is kept, and onDone comes once.
TEST(ParallelMeasure, PassingOverEndsTheWaitWithTheAnswersAtHand) {
  HangingShare share;
  std::atomic<int> done{0};
  const std::vector<Text> paths = {u"/local/a.jpg", u"/share/b.jpg", u"/local/c.jpg"};
  ParallelMeasure measuring(paths, share.Measure(), 1h, 3, [&] { ++done; });
  while (share.Most() < 1) std::this_thread::yield();
  EXPECT_FALSE(measuring.WaitFor(20ms));
  measuring.PassOver();
  EXPECT_TRUE(measuring.Done());
  EXPECT_EQ(done, 1);
  const MeasuredPictures results = measuring.Results();
  EXPECT_FALSE(results.Find(u"/share/b.jpg")->has_value());
  EXPECT_EQ(measuring.TimedOut(), 1u);
  measuring.PassOver();
  EXPECT_EQ(done, 1);
  share.Release();
}

// A program that ends while reads hang ends at once: nothing waits for
// the threads stuck in them.
[[noreturn]] void EndWhileReadsHang() {
  HangingShare share;
  auto measuring = std::make_unique<ParallelMeasure>(OnShare(40), share.Measure(), 10ms, 8);
  measuring->WaitFor(10s);
  std::exit(share.Most() > 0 ? 7 : 1);
}

TEST(ParallelMeasureDeathTest, AProgramEndsAtOnceWhileReadsHang) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(EndWhileReadsHang(), testing::ExitedWithCode(7), "");
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// The system refuses new threads (here: no address space left for their
// stacks): nothing is thrown, every file is settled, the side-by-side
// tasks run on the calling thread, and a preview's work is dropped.
[[noreturn]] void MeasureWithoutThreads() {
  std::size_t size = 0;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) size = std::stoul(line.substr(7)) * 1024;
  }
  const rlimit limit{size + (2 << 20), size + (2 << 20)};
  if (size == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
  try {
    std::thread([] {}).join();
    std::exit(3);  // threads still start: nothing is shown
  } catch (const std::system_error&) {
  }
  int ran = 0;
  RunSideBySide({[&] { ++ran; }, [&] { ++ran; }, [&] { ++ran; }});
  ParallelMeasure measuring(
      {u"/local/a.jpg", u"/local/b.jpg"},
      [](const Text&) {
        return PictureSize{1, 1};
      },
      1s, 2);
  if (!measuring.WaitFor(10s) || ran != 3) std::exit(4);
  // A preview's work that gets no thread gets no result, and runs nowhere.
  LatestResult<int> latest([] {});
  latest.Start([] { return 1; });
  std::exit(latest.Running() == 0 && !latest.Take() ? 0 : 5);
}

TEST(ParallelMeasureDeathTest, ThreadsThatCannotBeStartedEndNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(MeasureWithoutThreads(), testing::ExitedWithCode(0), "");
}
#endif

TEST(MeasuringThreads, AtLeastTwoAtMostEightNeverMoreThanFiles) {
  // No worker thread start is set in these tests: the shared table's bound.
  EXPECT_EQ(MeasuringThreads(1), 1u);
  EXPECT_GE(MeasuringThreads(2), 2u);
  EXPECT_LE(MeasuringThreads(100000), 8u);
  EXPECT_GE(MeasuringThreads(100000), 2u);
}

}  // namespace
}  // namespace vimbo
