#include "platform/parallel_measure.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>

namespace vimbo {

void MeasuredPictures::Add(const Text& path, std::optional<LoadedPicture> picture) {
  pictures_.insert_or_assign(path, picture);
}

const std::optional<LoadedPicture>* MeasuredPictures::Find(const Text& path) const {
  auto it = pictures_.find(path);
  return it == pictures_.end() ? nullptr : &it->second;
}

unsigned MeasuringThreads(std::size_t files) {
  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  return static_cast<unsigned>(std::min<std::size_t>(cores, std::max<std::size_t>(files, 1)));
}

using Clock = std::chrono::steady_clock;

struct ParallelMeasure::State {
  struct Worker {
    std::size_t index = 0;
    Clock::time_point started;
    bool busy = false;
    bool abandoned = false;
  };

  std::vector<Text> paths;
  MeasurePictureFn measure;
  std::chrono::milliseconds limit{};

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<LoadedPicture>> answers;
  std::vector<bool> answered;
  std::size_t answeredCount = 0;
  std::size_t next = 0;
  std::size_t timedOut = 0;
  bool stopped = false;
  bool done = false;
  bool supervisorIdle = false;  // waiting with no file in hand anywhere
  std::list<std::shared_ptr<Worker>> workers;

  bool AllAnswered() const { return answeredCount == paths.size(); }

  void Answer(std::size_t index, std::optional<LoadedPicture> picture) {
    if (answered[index]) return;
    answered[index] = true;
    answers[index] = picture;
    if (++answeredCount == paths.size()) changed.notify_all();
  }

  // A worker: takes the next file until none is left, the measuring stops or
  // the supervisor has given up on it.
  static void Work(std::shared_ptr<State> s, std::shared_ptr<Worker> self) {
    std::unique_lock lock(s->mutex);
    while (!s->stopped && !self->abandoned && s->next < s->paths.size()) {
      const std::size_t index = s->next++;
      self->index = index;
      self->started = Clock::now();
      self->busy = true;
      // A new deadline comes after every one the supervisor already waits
      // for: only a supervisor waiting for none needs to know.
      if (s->supervisorIdle) s->changed.notify_all();
      lock.unlock();
      std::optional<LoadedPicture> picture = s->measure(s->paths[index]);
      lock.lock();
      self->busy = false;
      if (self->abandoned) break;
      s->Answer(index, picture);
    }
    s->workers.remove(self);
  }

  // Starts a worker thread; the thread keeps its own reference to the state.
  static void StartWorker(const std::shared_ptr<State>& s) {
    auto worker = std::make_shared<Worker>();
    s->workers.push_back(worker);
    // Detached: a worker stuck in a file that never answers cannot be
    // joined; it keeps the state alive until it returns.
    std::thread(&State::Work, s, worker).detach();
  }
};

ParallelMeasure::ParallelMeasure(std::vector<Text> paths, MeasurePictureFn measure,
                                 std::chrono::milliseconds limit, unsigned threads,
                                 std::function<void()> onDone)
    : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.paths = std::move(paths);
  s.measure = std::move(measure);
  s.limit = limit;
  s.answers.resize(s.paths.size());
  s.answered.assign(s.paths.size(), false);
  {
    std::lock_guard lock(s.mutex);
    const std::size_t count = std::min<std::size_t>(std::max(threads, 1u), s.paths.size());
    for (std::size_t i = 0; i < count; ++i) State::StartWorker(state_);
  }
  supervisor_ = std::thread([state = state_, onDone = std::move(onDone)] {
    std::unique_lock lock(state->mutex);
    while (!state->stopped && !state->AllAnswered()) {
      Clock::time_point deadline = Clock::time_point::max();
      for (const auto& w : state->workers) {
        if (w->busy && !w->abandoned) deadline = std::min(deadline, w->started + state->limit);
      }
      if (deadline == Clock::time_point::max()) {
        state->supervisorIdle = true;
        state->changed.wait(lock);
        state->supervisorIdle = false;
      } else {
        state->changed.wait_until(lock, deadline);
      }
      const Clock::time_point now = Clock::now();
      std::vector<std::shared_ptr<State::Worker>> late;
      for (const auto& w : state->workers) {
        if (w->busy && !w->abandoned && now >= w->started + state->limit) late.push_back(w);
      }
      for (const auto& w : late) {
        w->abandoned = true;
        ++state->timedOut;
        state->Answer(w->index, std::nullopt);
        if (state->next < state->paths.size()) State::StartWorker(state);
      }
    }
    const bool finished = state->AllAnswered();
    state->done = finished;
    lock.unlock();
    state->changed.notify_all();
    if (finished && onDone) onDone();
  });
}

ParallelMeasure::~ParallelMeasure() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
  }
  state_->changed.notify_all();
  supervisor_.join();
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
  std::lock_guard lock(state_->mutex);
  MeasuredPictures results;
  for (std::size_t i = 0; i < state_->paths.size(); ++i) {
    if (state_->answered[i]) results.Add(state_->paths[i], state_->answers[i]);
  }
  return results;
}

std::size_t ParallelMeasure::TimedOut() const {
  std::lock_guard lock(state_->mutex);
  return state_->timedOut;
}

}  // namespace vimbo
