#include "platform/parallel_measure.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vimbo {

MeasuredPictures::MeasuredPictures() : paths_(std::make_shared<std::vector<Text>>()) {}

void MeasuredPictures::Add(const Text& path, std::optional<LoadedPicture> picture) {
  auto paths = std::make_shared<std::vector<Text>>(*paths_);
  paths->push_back(path);
  paths_ = std::move(paths);
  answers_.push_back(picture);
  index_.clear();
}

const std::optional<LoadedPicture>* MeasuredPictures::Find(const Text& path) const {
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

unsigned MeasuringThreads(std::size_t files) {
  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  return static_cast<unsigned>(std::min<std::size_t>(cores, std::max<std::size_t>(files, 1)));
}

namespace {

using Clock = std::chrono::steady_clock;

// Threads kept for the life of the process and handed one job after
// another. Starting a thread for every measuring, and letting it end, costs
// more than measuring a few hundred headers: the start, a fresh malloc arena,
// and at the end the release of its stack, which interrupts every core the
// process runs on.
class WorkerPool {
 public:
  static WorkerPool& Shared() {
    // Never destroyed: its threads may still be waiting when the process
    // ends, and one stuck in a file that never answers cannot be joined.
    static WorkerPool* const pool = new WorkerPool;
    return *pool;
  }

  void Run(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idle_ >= jobs_.size()) {
      lock.unlock();
      wake_.notify_one();
      return;
    }
    lock.unlock();
    std::thread(&WorkerPool::Serve, this).detach();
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
  std::size_t idle_ = 0;  // threads waiting for a job
};

// A file's fate: measured by nobody yet, taken by a worker that measured
// it, answered, or passed over as too slow.
enum Fate : unsigned char { kPending, kClaimed, kAnswered, kTimedOut };

// Workers are called in as the files prove many or slow, up to the
// measuring's threads: a short list on a warm cache is done before a second
// thread would have started. A worker taking its first file calls in another
// while this many files per worker are left;
constexpr std::size_t kFilesPerWorker = 32;
// so does a worker whose file took this long (a cold cache, a share);
constexpr Clock::duration kSlowFile = std::chrono::microseconds(500);
// and a measuring still going after this long gets all its threads.
constexpr Clock::duration kAllThreadsAfter = std::chrono::milliseconds(1);

}  // namespace

void RunSideBySide(std::vector<std::function<void()>> tasks) {
  if (tasks.empty()) return;
  struct Shared {
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t left = 0;
  };
  auto shared = std::make_shared<Shared>();
  shared->left = tasks.size() - 1;
  for (std::size_t i = 1; i < tasks.size(); ++i) {
    WorkerPool::Shared().Run([shared, task = std::move(tasks[i])] {
      task();
      std::lock_guard lock(shared->mutex);
      if (--shared->left == 0) shared->finished.notify_all();
    });
  }
  tasks.front()();
  std::unique_lock lock(shared->mutex);
  shared->finished.wait(lock, [&] { return shared->left == 0; });
}

struct ParallelMeasure::State {
  // What one worker is on, read by the supervisor without a lock. Written
  // start first, then the file: a supervisor that reads the file and then
  // the start sees that file's start or a later one, so never passes over a
  // file before its time is up.
  struct Worker {
    static constexpr std::size_t kIdle = static_cast<std::size_t>(-1);
    std::atomic<std::size_t> file{kIdle};
    std::atomic<Clock::rep> started{0};
  };

  std::vector<Text> paths;  // when given by path
  std::size_t files = 0;
  MeasureFileFn measure;
  Clock::duration limit{};
  unsigned threads = 1;
  std::function<void()> onDone;

  std::vector<std::optional<LoadedPicture>> answers;
  std::unique_ptr<std::atomic<unsigned char>[]> fates;
  std::atomic<std::size_t> next{0};       // the next file to hand out
  std::atomic<std::size_t> unsettled{0};  // files neither answered nor passed over
  std::atomic<std::size_t> timedOut{0};
  std::atomic<bool> stopped{false};
  std::atomic<unsigned> working{0};  // workers called in, less those replaced

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Worker> workers;  // grows only, under the mutex
  bool done = false;
  bool callingBack = false;  // onDone is running

  Worker& NewWorker() {
    std::lock_guard lock(mutex);
    return workers.emplace_back();
  }

  // Settles a file once; whoever settles the last one finishes.
  static void Settled(const std::shared_ptr<State>& s) {
    if (s->unsettled.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::unique_lock lock(s->mutex);
    s->done = true;
    const bool callBack = s->onDone && !s->stopped.load();
    s->callingBack = callBack;
    lock.unlock();
    s->changed.notify_all();
    if (!callBack) return;
    s->onDone();
    lock.lock();
    s->callingBack = false;
    lock.unlock();
    s->changed.notify_all();
  }

  static void StartWorker(const std::shared_ptr<State>& s) {
    Worker& worker = s->NewWorker();
    WorkerPool::Shared().Run([s, &worker] { Work(s, worker); });
  }

  // Calls in up to wanted more workers, within the measuring's threads,
  // while files are left to hand out.
  static void CallIn(const std::shared_ptr<State>& s, unsigned wanted) {
    unsigned working = s->working.load();
    while (wanted > 0 && working < s->threads && s->next.load() < s->files) {
      if (!s->working.compare_exchange_weak(working, working + 1)) continue;
      StartWorker(s);
      ++working;
      --wanted;
    }
  }

  // Takes the next file until none is left, the measuring stops, or the
  // supervisor passed over the file in hand (another worker took its place).
  static void Work(const std::shared_ptr<State>& s, Worker& self) {
    std::size_t measuredHere = 0;
    while (!s->stopped.load(std::memory_order_relaxed)) {
      const std::size_t index = s->next.fetch_add(1, std::memory_order_relaxed);
      if (index >= s->files) break;
      const Clock::time_point started = Clock::now();
      self.started.store(started.time_since_epoch().count());
      self.file.store(index);
      if (measuredHere++ == 0 &&
          s->files - index >= kFilesPerWorker * s->working.load(std::memory_order_relaxed)) {
        CallIn(s, 1);
      }
      std::optional<LoadedPicture> picture = s->measure(index);
      unsigned char pending = kPending;
      if (!s->fates[index].compare_exchange_strong(pending, kClaimed)) return;
      self.file.store(Worker::kIdle);
      s->answers[index] = picture;
      s->fates[index].store(kAnswered, std::memory_order_release);
      Settled(s);
      if (Clock::now() - started >= kSlowFile) CallIn(s, 1);
    }
  }

  static void Start(const std::shared_ptr<State>& s, std::size_t files,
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
      // Nothing to measure: done at once, onDone on a thread of the pool.
      s->unsettled.store(1);
      WorkerPool::Shared().Run([s] { Settled(s); });
      return;
    }
    s->unsettled.store(files);
    s->working.store(1);
    StartWorker(s);
    WorkerPool::Shared().Run([s] { Supervise(s); });
  }

  // Passes over the files that ran out of time, until all are settled or
  // the measuring stops. It looks on a coarse timer: the workers tell it
  // nothing, so the measuring itself pays nothing for the time limit.
  static void Supervise(const std::shared_ptr<State>& s) {
    const Clock::duration tick = std::clamp<Clock::duration>(
        s->limit / 10, std::chrono::milliseconds(1), std::chrono::milliseconds(100));
    std::unique_lock lock(s->mutex);
    Clock::duration wait = std::min(kAllThreadsAfter, tick);
    while (!s->done && !s->stopped.load()) {
      s->changed.wait_for(lock, wait);
      wait = tick;
      if (s->done || s->stopped.load()) break;
      const Clock::rep now = Clock::now().time_since_epoch().count();
      std::vector<std::size_t> late;
      for (Worker& w : s->workers) {
        const std::size_t file = w.file.load();
        if (file == Worker::kIdle) continue;
        if (now - w.started.load() < s->limit.count()) continue;
        unsigned char pending = kPending;
        if (!s->fates[file].compare_exchange_strong(pending, kTimedOut)) continue;
        w.file.store(Worker::kIdle);
        late.push_back(file);
      }
      lock.unlock();
      for (std::size_t i = 0; i < late.size(); ++i) {
        s->timedOut.fetch_add(1);
        // The late worker's place goes to a new one while files are left.
        if (s->next.load() < s->files) StartWorker(s);
        Settled(s);
      }
      // Still going: the files are slow, every thread helps.
      CallIn(s, s->threads);
      lock.lock();
    }
  }
};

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

const std::optional<LoadedPicture>* ParallelMeasure::Answer(std::size_t index) const {
  const unsigned char fate = state_->fates[index].load(std::memory_order_acquire);
  return fate == kAnswered ? &state_->answers[index] : nullptr;
}

std::size_t ParallelMeasure::TimedOut() const { return state_->timedOut.load(); }

}  // namespace vimbo
