#include "measure/parallel_measure.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

namespace vimbo {

MeasuredPictures::MeasuredPictures() : paths_(std::make_shared<std::vector<Text>>()) {}

void MeasuredPictures::Add(const Text& path, std::optional<PictureSize> picture) {
  auto paths = std::make_shared<std::vector<Text>>(*paths_);
  paths->push_back(path);
  paths_ = std::move(paths);
  answers_.push_back(picture);
  index_.clear();
}

const std::optional<PictureSize>* MeasuredPictures::Find(const Text& path) const {
  const std::vector<Text>& paths = *paths_;
  if (next_ < paths.size() && paths[next_] == path) return &answers_[next_++];
  if (index_.empty()) {
    for (std::size_t i = 0; i < paths.size(); ++i) index_.insert_or_assign(TextView(paths[i]), i);
  }
  const auto found = index_.find(TextView(path));
  if (found == index_.end()) return nullptr;
  next_ = found->second + 1;
  return &answers_[found->second];
}

namespace {

std::atomic<void (*)()> workerThreadStart{nullptr};
std::atomic<unsigned> mostMeasuringThreads{8};
// Whether this thread ran the worker thread start (its table of open files
// may be its own).
thread_local bool startedAsWorker = false;

}  // namespace

unsigned MeasuringThreads(std::size_t files) {
  const unsigned cores =
      std::clamp(std::thread::hardware_concurrency(), 2u, mostMeasuringThreads.load());
  return static_cast<unsigned>(std::min<std::size_t>(cores, std::max<std::size_t>(files, 1)));
}

namespace {

using Clock = std::chrono::steady_clock;

// Threads kept for the life of the process and handed one job after
// another. Starting a thread for every measuring, and letting it end, costs
// more than measuring a few hundred headers: the start, a fresh malloc arena,
// and at the end the release of its stack, which interrupts every core the
// process runs on. A thread stuck in a file that never answers stays stuck
// and still counts: the pool never grows beyond kMostWorkerThreads, and a
// job that finds no thread is refused rather than queued behind them.
class WorkerPool {
 public:
  static WorkerPool& Shared() {
    // Never destroyed: its threads may still be waiting when the process
    // ends, and one stuck in a file that never answers cannot be joined.
    static WorkerPool* const pool = new WorkerPool;
    return *pool;
  }

  // Hands job to an idle thread, or to a new one while the pool may grow;
  // false (job kept) when neither can be had, the system's refusal to start
  // a thread included.
  bool TryRun(std::function<void()>& job) {
    std::unique_lock lock(mutex_);
    if (idle_ > jobs_.size()) {
      jobs_.push_back(std::move(job));
      lock.unlock();
      wake_.notify_one();
      return true;
    }
    if (threads_ >= kMostWorkerThreads) return false;
    ++threads_;
    lock.unlock();
    // The job stays here until the thread has surely started.
    auto handed = std::make_shared<std::function<void()>>(std::move(job));
    try {
      std::thread([this, handed] {
        if (void (*const start)() = workerThreadStart.load()) {
          start();
          startedAsWorker = true;
        }
        std::function<void()> first = std::move(*handed);
        first();
        first = nullptr;
        Serve();
      }).detach();
    } catch (const std::system_error&) {
      job = std::move(*handed);
      lock.lock();
      --threads_;
      return false;
    }
    return true;
  }

  std::size_t Threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [&] { return !jobs_.empty(); });
      --idle_;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // what the job holds goes before the next wait
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;     // threads waiting for a job
  std::size_t threads_ = 0;  // started, stuck ones included
};

// A file's fate: measured by nobody yet, taken by a worker that measured
// it, answered, or passed over as too slow.
enum Fate : unsigned char { kPending, kClaimed, kAnswered, kTimedOut };

// Workers are called in as the files prove many or slow, up to the
// measuring's threads: a short list on a warm cache is done before a second
// thread would have started. The first worker calls in one more for every
// this many files left;
constexpr std::size_t kFilesPerWorker = 32;
// so does a worker whose file took this long (a cold cache, a share);
constexpr Clock::duration kSlowFile = std::chrono::microseconds(500);
// and a measuring still going after this long gets all its threads.
constexpr Clock::duration kAllThreadsAfter = std::chrono::milliseconds(1);
// A worker takes files in runs, so that the workers do not take turns at
// every file's bookkeeping: one file at first and after a slow one, twice
// as many with every run that went fast, up to this many.
constexpr std::size_t kLongestRun = 64;
// and no run is longer than what is left shared out among four runs for
// every worker.
constexpr std::size_t kRunsPerWorker = 4;

}  // namespace

std::size_t WorkerThreads() { return WorkerPool::Shared().Threads(); }

void SetWorkerThreadStart(void (*start)()) { workerThreadStart.store(start); }

void SetMostMeasuringThreads(unsigned threads) {
  mostMeasuringThreads.store(std::max(threads, 2u));
}

void RunSideBySide(std::vector<std::function<void()>> tasks) {
  if (tasks.empty()) return;
  // Each task is taken by whoever comes first, the calling thread too: a
  // task no worker could take is done here.
  struct Shared {
    std::vector<std::function<void()>> tasks;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t left = 0;
  };
  auto shared = std::make_shared<Shared>();
  shared->tasks = std::move(tasks);
  shared->left = shared->tasks.size();
  const auto takeTasks = [shared] {
    for (;;) {
      const std::size_t i = shared->next.fetch_add(1);
      if (i >= shared->tasks.size()) return;
      shared->tasks[i]();
      std::lock_guard lock(shared->mutex);
      if (--shared->left == 0) shared->finished.notify_all();
    }
  };
  for (std::size_t i = 1; i < shared->tasks.size(); ++i) {
    std::function<void()> job = takeTasks;
    if (!WorkerPool::Shared().TryRun(job)) break;
  }
  takeTasks();
  std::unique_lock lock(shared->mutex);
  shared->finished.wait(lock, [&] { return shared->left == 0; });
}

// The folders in which a read ran out of time and has not returned yet: a
// share that hangs. Their other files are passed over at once while it
// hangs, by every measuring: each one tried would cost a thread for good.
class HangingFolders {
 public:
  static HangingFolders& Shared() {
    static HangingFolders* const folders = new HangingFolders;
    return *folders;
  }

  // A name without a folder tells nothing of where it lies.
  template <typename Worker>
  void Add(const std::shared_ptr<Worker>& worker, const Text& path) {
    if (FolderOf(path).empty()) return;
    std::lock_guard lock(mutex_);
    stuck_.push_back({std::shared_ptr<const std::atomic<bool>>(worker, &worker->returned),
                      Text(FolderOf(path))});
    any_.store(true);
  }

  bool Hangs(const Text& path) {
    if (!any_.load()) return false;
    std::lock_guard lock(mutex_);
    std::erase_if(stuck_, [](const Entry& e) { return e.returned->load(); });
    any_.store(!stuck_.empty());
    const TextView folder = FolderOf(path);
    if (folder.empty()) return false;
    return std::any_of(stuck_.begin(), stuck_.end(),
                       [&](const Entry& e) { return e.folder == folder; });
  }

 private:
  struct Entry {
    std::shared_ptr<const std::atomic<bool>> returned;
    Text folder;
  };

  static TextView FolderOf(const Text& path) {
    const std::size_t cut = path.find_last_of(u"/\\");
    return cut == Text::npos ? TextView() : TextView(path).substr(0, cut);
  }

  std::mutex mutex_;
  std::vector<Entry> stuck_;  // at most the pool's threads
  std::atomic<bool> any_{false};
};

namespace {

// Runs job soon on the timekeeping thread, which was started by a thread
// that shares the process's table of open files; false when there is none.
bool RunOnWatcher(std::function<void()> job);

}  // namespace

struct ParallelMeasure::State {
  // Files a worker took in one go, [next, end): taken one by one by the
  // worker, or what is left of them taken back by the watcher while the
  // file in hand is slow. Kept for the measuring's life, so that the watcher
  // may look at a worker's run while the worker moves on to the next one.
  // A line of its own, as the worker's: the workers take their files side by
  // side.
  struct alignas(64) Run {
    std::atomic<std::size_t> next{0};
    std::size_t end = 0;
  };

  // What one worker is on, read by the watcher without a lock. Written
  // start first, then the file: a watcher that reads the file and then the
  // start sees that file's start or a later one, so never passes over a file
  // before its time is up. A line of its own: the workers write theirs
  // with every file.
  struct alignas(64) Worker {
    static constexpr std::size_t kIdle = static_cast<std::size_t>(-1);
    std::atomic<std::size_t> file{kIdle};
    std::atomic<Clock::rep> started{0};
    std::atomic<bool> returned{false};  // from the file it was on last
    // Answers not counted as settled yet: counted once a run is done, or by
    // whoever writes the worker off or passes over the rest (the worker may
    // never come back), whoever takes them first.
    std::atomic<std::size_t> answeredUnsettled{0};
    std::atomic<Clock::rep> lastAnswer{0};
    Run* run = nullptr;         // set by the worker under the mutex
    std::size_t runLength = 1;  // the worker's own
  };

  std::vector<Text> paths;  // when given by path
  std::size_t files = 0;
  MeasureFileFn measure;
  Clock::duration limit{};
  unsigned threads = 1;
  std::function<void()> onDone;

  std::vector<std::optional<PictureSize>> answers;
  std::unique_ptr<std::atomic<unsigned char>[]> fates;
  // The first file no run holds yet; runs are cut under the mutex.
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> spareFiles{0};  // in runs taken back, not taken up again
  std::atomic<std::size_t> unsettled{0};   // files neither answered nor passed over
  std::atomic<std::size_t> timedOut{0};
  std::atomic<bool> stopped{false};
  std::atomic<unsigned> working{0};  // workers on the files, less those written off
  // When the measuring started; the workers keep when they last answered.
  std::atomic<Clock::rep> startedAt{0};

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<Worker>> workers;             // grows only, under the mutex
  std::deque<Run> runs;                                    // grows only, under the mutex
  std::vector<std::pair<std::size_t, std::size_t>> spare;  // taken back: [from, end)
  bool done = false;
  bool callingBack = false;  // onDone is running

  bool Finished() {
    std::lock_guard lock(mutex);
    return done || stopped.load();
  }

  bool FilesLeft() const { return next.load() < files || spareFiles.load() != 0; }

  // Settles files once; whoever settles the last one finishes.
  static void Settled(const std::shared_ptr<State>& s, std::size_t count = 1) {
    if (count == 0) return;
    if (s->unsettled.fetch_sub(count, std::memory_order_acq_rel) != count) return;
    std::unique_lock lock(s->mutex);
    s->done = true;
    const bool callBack = s->onDone && !s->stopped.load();
    s->callingBack = callBack;
    lock.unlock();
    s->changed.notify_all();
    if (!callBack) return;
    const auto callBackNow = [s] {
      s->onDone();
      std::unique_lock done(s->mutex);
      s->callingBack = false;
      done.unlock();
      s->changed.notify_all();
    };
    // onDone may use the process's own descriptors (the window wakes its
    // event loop through one), which a worker's own table does not hold.
    if (startedAsWorker && RunOnWatcher(callBackNow)) return;
    callBackNow();
  }

  // Takes the files of w's run that it has not started back; under the mutex.
  void TakeBackRun(Worker& w) {
    if (w.run == nullptr) return;
    const std::size_t from = w.run->next.exchange(w.run->end);
    if (from >= w.run->end) return;
    spare.emplace_back(from, w.run->end);
    spareFiles.fetch_add(w.run->end - from);
  }

  // Passes over every file that has no answer yet, in hand or not.
  static void PassOverUnanswered(const std::shared_ptr<State>& s) {
    std::size_t answered = 0;
    {
      std::lock_guard lock(s->mutex);
      s->next.store(s->files);  // no worker takes up another
      s->spare.clear();
      s->spareFiles.store(0);
      for (const std::shared_ptr<Worker>& w : s->workers) {
        answered += w->answeredUnsettled.exchange(0);
      }
    }
    std::size_t passed = 0;
    for (std::size_t i = 0; i < s->files; ++i) {
      unsigned char pending = kPending;
      if (s->fates[i].compare_exchange_strong(pending, kTimedOut)) ++passed;
    }
    s->timedOut.fetch_add(passed);
    Settled(s, passed + answered);
  }

  // A worker on the pool's threads, when one can be had.
  static bool StartWorker(const std::shared_ptr<State>& s) {
    auto worker = std::make_shared<Worker>();
    std::function<void()> job = [s, worker] { Work(s, *worker); };
    if (!WorkerPool::Shared().TryRun(job)) return false;
    std::lock_guard lock(s->mutex);
    s->workers.push_back(std::move(worker));
    return true;
  }

  // Calls in up to wanted more workers, within the measuring's threads,
  // while files are left to hand out and the pool has threads to give.
  static void CallIn(const std::shared_ptr<State>& s, unsigned wanted) {
    unsigned working = s->working.load();
    while (wanted > 0 && working < s->threads && s->FilesLeft()) {
      if (!s->working.compare_exchange_weak(working, working + 1)) continue;
      if (!StartWorker(s)) {
        s->working.fetch_sub(1);
        return;
      }
      ++working;
      --wanted;
    }
  }

  // The worker's next run: files taken back first, else the next ones of
  // the list, as many as the worker's run length; false when none is left.
  static bool TakeRun(const std::shared_ptr<State>& s, Worker& self) {
    std::lock_guard lock(s->mutex);
    std::size_t from = 0, end = 0;
    if (!s->spare.empty()) {
      std::tie(from, end) = s->spare.back();
      // As much of it as the worker would cut from the list; the rest stays.
      if (end - from > self.runLength) {
        s->spare.back().first = from + self.runLength;
        end = from + self.runLength;
      } else {
        s->spare.pop_back();
      }
      s->spareFiles.fetch_sub(end - from);
    } else {
      from = s->next.load();
      if (from >= s->files) return false;
      // Never more than a fair share of what is left: a short list, and a
      // long one's last files, go one by one, so that none waits behind a
      // slow file in another's run while workers are free.
      const std::size_t fair =
          std::max<std::size_t>(1, (s->files - from) / (std::size_t{s->threads} * kRunsPerWorker));
      end = from + std::min({self.runLength, s->files - from, fair});
      s->next.store(end);
    }
    Run& run = s->runs.emplace_back();
    run.next.store(from);
    run.end = end;
    self.run = &run;
    return true;
  }

  // Counts the worker's answers as settled.
  static void SettleAnswers(const std::shared_ptr<State>& s, Worker& self) {
    Settled(s, self.answeredUnsettled.exchange(0));
  }

  // Takes the next file until none is left, the measuring stops, or the
  // watcher passed over the file in hand (the worker is written off: the
  // thread goes back to the pool once the file answers, if ever).
  static void Work(const std::shared_ptr<State>& s, Worker& self) {
    std::size_t measuredHere = 0;
    while (!s->stopped.load(std::memory_order_relaxed)) {
      std::size_t index = self.run ? self.run->next.fetch_add(1) : 0;
      if (self.run == nullptr || index >= self.run->end) {
        // The run is done (or taken back): its answers count before the
        // next one is cut, so that the last of them finishes the measuring.
        SettleAnswers(s, self);
        if (!TakeRun(s, self)) break;
        continue;
      }
      if (s->fates[index].load(std::memory_order_relaxed) != kPending) continue;  // passed over
      if (!s->paths.empty() && HangingFolders::Shared().Hangs(s->paths[index])) {
        // Its folder hangs right now: trying it would only cost a thread.
        unsigned char pending = kPending;
        if (s->fates[index].compare_exchange_strong(pending, kTimedOut)) {
          s->timedOut.fetch_add(1);
          Settled(s);
        }
        continue;
      }
      const Clock::time_point started = Clock::now();
      self.returned.store(false, std::memory_order_release);
      self.started.store(started.time_since_epoch().count(), std::memory_order_relaxed);
      self.file.store(index, std::memory_order_release);
      if (measuredHere++ == 0) {
        // As many workers as the files left call for, at once.
        const std::size_t wanted = (s->files - index) / kFilesPerWorker;
        const unsigned working = s->working.load(std::memory_order_relaxed);
        if (wanted > working) {
          CallIn(s, static_cast<unsigned>(std::min<std::size_t>(wanted - working, s->threads)));
        }
      }
      std::optional<PictureSize> picture = s->measure(index);
      self.returned.store(true, std::memory_order_release);
      unsigned char pending = kPending;
      if (!s->fates[index].compare_exchange_strong(pending, kClaimed)) {
        // Passed over: written off by the watcher, or with the measuring's
        // whole rest (then it still counts as working, which no longer matters).
        SettleAnswers(s, self);
        return;
      }
      self.file.store(Worker::kIdle, std::memory_order_release);
      s->answers[index] = picture;
      s->fates[index].store(kAnswered, std::memory_order_release);
      const Clock::time_point now = Clock::now();
      self.lastAnswer.store(now.time_since_epoch().count(), std::memory_order_relaxed);
      self.answeredUnsettled.fetch_add(1, std::memory_order_acq_rel);
      if (now - started >= kSlowFile) {
        // Slow files go one at a time, side by side with more workers.
        self.runLength = 1;
        SettleAnswers(s, self);
        CallIn(s, 1);
      } else if (index + 1 == self.run->end) {
        self.runLength = std::min(self.runLength * 2, kLongestRun);
      }
    }
    SettleAnswers(s, self);
    s->working.fetch_sub(1);
  }

  static void Start(const std::shared_ptr<State>& s, std::size_t files,
                    std::chrono::milliseconds limit, unsigned threads,
                    std::function<void()> onDone);

  // One look at the measuring by the watcher: takes back the files queued
  // behind a slow one, passes over the files that ran out of time (their
  // folders hang), and the whole rest once no file has answered for two
  // time limits; gives when to look again, or nothing when the measuring is
  // over.
  static std::optional<Clock::time_point> Check(const std::shared_ptr<State>& s);
};

namespace {

// One thread for the process that keeps the time of every measuring. It
// never reads a file, so it cannot hang where the workers do.
class Watcher {
 public:
  // One look at a watched thing: when to look again, or nothing when it is
  // over.
  using Check = std::function<std::optional<Clock::time_point>()>;

  static Watcher& Shared() {
    // Never destroyed: it may be waiting when the process ends.
    static Watcher* const watcher = new Watcher;
    return *watcher;
  }

  // Looks at first, then whenever check asks; false when no thread for the
  // watch could be started.
  bool Watch(Check check, Clock::time_point first) {
    std::unique_lock lock(mutex_);
    if (!EnsureStarted()) return false;
    watched_.push_back({std::move(check), first});
    lock.unlock();
    changed_.notify_one();
    return true;
  }

  // Runs job on the watcher's thread before its next look at anything;
  // false when no thread for it could be started.
  bool Run(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    if (!EnsureStarted()) return false;
    jobs_.push_back(std::move(job));
    lock.unlock();
    changed_.notify_one();
    return true;
  }

 private:
  struct Entry {
    Check check;
    Clock::time_point due;
  };

  // Under the mutex. The thread is started by the first watch, on the
  // thread that made the first measuring.
  bool EnsureStarted() {
    if (started_) return true;
    try {
      std::thread([this] { Serve(); }).detach();
    } catch (const std::system_error&) {
      return false;
    }
    started_ = true;
    return true;
  }

  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!jobs_.empty()) {
        std::deque<std::function<void()>> jobs = std::move(jobs_);
        jobs_.clear();
        lock.unlock();
        for (std::function<void()>& job : jobs) job();
        jobs.clear();
        lock.lock();
        continue;
      }
      if (watched_.empty()) {
        changed_.wait(lock, [&] { return !watched_.empty() || !jobs_.empty(); });
        continue;
      }
      Clock::time_point due = Clock::time_point::max();
      for (const Entry& e : watched_) due = std::min(due, e.due);
      if (changed_.wait_until(lock, due) == std::cv_status::no_timeout) continue;
      // The checks run unlocked: they call in workers and may run onDone.
      std::vector<Entry> now;
      const Clock::time_point at = Clock::now();
      for (auto it = watched_.begin(); it != watched_.end();) {
        if (it->due <= at) {
          now.push_back(std::move(*it));
          it = watched_.erase(it);
        } else {
          ++it;
        }
      }
      lock.unlock();
      std::vector<Entry> again;
      for (Entry& e : now) {
        if (const std::optional<Clock::time_point> next = e.check()) {
          again.push_back({std::move(e.check), *next});
        }
      }
      now.clear();
      lock.lock();
      for (Entry& e : again) watched_.push_back(std::move(e));
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> watched_;
  std::deque<std::function<void()>> jobs_;
  bool started_ = false;
};

bool RunOnWatcher(std::function<void()> job) { return Watcher::Shared().Run(std::move(job)); }

}  // namespace

void ParallelMeasure::State::Start(const std::shared_ptr<State>& s, std::size_t files,
                                   std::chrono::milliseconds limit, unsigned threads,
                                   std::function<void()> onDone) {
  s->files = files;
  s->limit = limit;
  s->threads = std::max(threads, 1u);
  s->onDone = std::move(onDone);
  s->answers.resize(files);
  s->fates = std::make_unique<std::atomic<unsigned char>[]>(files);
  for (std::size_t i = 0; i < files; ++i) s->fates[i].store(kPending, std::memory_order_relaxed);
  if (files == 0) {
    // Nothing to measure: done at once, onDone on a thread of the pool (or
    // here, when the pool has none to give).
    s->unsettled.store(1);
    std::function<void()> settle = [s] { Settled(s); };
    if (!WorkerPool::Shared().TryRun(settle)) settle();
    return;
  }
  s->unsettled.store(files);
  const Clock::time_point now = Clock::now();
  s->startedAt.store(now.time_since_epoch().count());
  CallIn(s, 1);
  const Clock::duration tick = std::clamp<Clock::duration>(
      s->limit / 10, std::chrono::milliseconds(1), std::chrono::milliseconds(100));
  // Without a watch no file could ever run out of time: a process that can
  // start no thread at all reads nothing.
  if (!Watcher::Shared().Watch([s] { return Check(s); }, now + std::min(kAllThreadsAfter, tick))) {
    PassOverUnanswered(s);
  }
}

std::optional<Clock::time_point> ParallelMeasure::State::Check(const std::shared_ptr<State>& s) {
  if (s->Finished()) return std::nullopt;
  const Clock::time_point at = Clock::now();
  const Clock::rep now = at.time_since_epoch().count();
  const Clock::rep slow = std::chrono::duration_cast<Clock::duration>(kSlowFile).count();
  std::vector<std::pair<std::shared_ptr<Worker>, std::size_t>> late;
  std::size_t answered = 0;                     // by the late workers, not settled yet
  Clock::rep lastAnswer = s->startedAt.load();  // or the latest answer since
  {
    std::lock_guard lock(s->mutex);
    for (const std::shared_ptr<Worker>& w : s->workers) {
      lastAnswer = std::max(lastAnswer, w->lastAnswer.load(std::memory_order_relaxed));
      const std::size_t file = w->file.load();
      if (file == Worker::kIdle) continue;
      const Clock::rep taken = now - w->started.load();
      // The files queued behind a slow one go to other workers.
      if (taken >= slow) s->TakeBackRun(*w);
      if (taken < s->limit.count()) continue;
      unsigned char pending = kPending;
      if (!s->fates[file].compare_exchange_strong(pending, kTimedOut)) continue;
      w->file.store(Worker::kIdle);
      answered += w->answeredUnsettled.exchange(0);
      late.emplace_back(w, file);
    }
  }
  if (!s->paths.empty()) {
    for (const auto& [worker, file] : late) HangingFolders::Shared().Add(worker, s->paths[file]);
  }
  // The late workers are written off: their places go to new ones, as far
  // as the pool has threads.
  s->working.fetch_sub(static_cast<unsigned>(late.size()));
  s->timedOut.fetch_add(late.size());
  Settled(s, late.size() + answered);
  if (s->Finished()) return std::nullopt;
  // Still going: the files are slow, every thread helps.
  CallIn(s, s->threads);
  // However many files hang, and whether or not workers can be had for
  // them: a measuring in which nothing has answered for two time limits
  // (the files in hand, and those their replacements took up, all ran out
  // of time) passes over what is left.
  if (now - lastAnswer >= 2 * s->limit.count()) {
    PassOverUnanswered(s);
    return std::nullopt;
  }
  const Clock::duration tick = std::clamp<Clock::duration>(
      s->limit / 10, std::chrono::milliseconds(1), std::chrono::milliseconds(100));
  return at + tick;
}

ParallelMeasure::ParallelMeasure(std::vector<Text> paths, MeasurePictureFn measure,
                                 std::chrono::milliseconds limit, unsigned threads,
                                 std::function<void()> onDone)
    : state_(std::make_shared<State>()) {
  state_->paths = std::move(paths);
  state_->measure = [paths = &state_->paths, measure = std::move(measure)](std::size_t index) {
    return measure((*paths)[index]);
  };
  State::Start(state_, state_->paths.size(), limit, threads, std::move(onDone));
}

ParallelMeasure::ParallelMeasure(std::size_t files, MeasureFileFn measure,
                                 std::chrono::milliseconds limit, unsigned threads,
                                 std::function<void()> onDone)
    : state_(std::make_shared<State>()) {
  state_->measure = std::move(measure);
  State::Start(state_, files, limit, threads, std::move(onDone));
}

void ParallelMeasure::PassOver() { State::PassOverUnanswered(state_); }

ParallelMeasure::~ParallelMeasure() {
  std::unique_lock lock(state_->mutex);
  state_->stopped.store(true);
  lock.unlock();
  state_->changed.notify_all();
  // onDone may be running on a worker: it must have returned.
  lock.lock();
  state_->changed.wait(lock, [&] { return !state_->callingBack; });
}

void ParallelMeasure::Wait() {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->done; });
}

bool ParallelMeasure::WaitFor(std::chrono::milliseconds time) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, time, [&] { return state_->done; });
}

bool ParallelMeasure::Done() const {
  std::lock_guard lock(state_->mutex);
  return state_->done;
}

MeasuredPictures ParallelMeasure::Results() const {
  MeasuredPictures results;
  // Once done every file is settled: the paths are shared, not copied.
  if (!Done()) return results;
  results.paths_ = std::shared_ptr<const std::vector<Text>>(state_, &state_->paths);
  results.answers_.reserve(state_->paths.size());
  for (std::size_t i = 0; i < state_->paths.size(); ++i) {
    const unsigned char fate = state_->fates[i].load(std::memory_order_acquire);
    results.answers_.push_back(fate == kAnswered ? state_->answers[i] : std::nullopt);
  }
  return results;
}

const std::optional<PictureSize>* ParallelMeasure::Answer(std::size_t index) const {
  const unsigned char fate = state_->fates[index].load(std::memory_order_acquire);
  return fate == kAnswered ? &state_->answers[index] : nullptr;
}

std::size_t ParallelMeasure::TimedOut() const { return state_->timedOut.load(); }

}  // namespace vimbo
