// Work whose result only matters while it answers the latest request (a
// preview picture): each request runs on a thread of its own, so one stuck
// on a hung file holds up no later one, and a newer request supersedes the
// older ones, whose results are thrown away. Plain C++: the platform is told
// (on the working thread) that a result waits and takes it on its own
// thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace vimbo {

template <typename Result>
class LatestResult {
 public:
  using Work = std::function<Result()>;

  // ready runs on the working thread, when the latest request's result
  // waits; it must be quick and must not call back (post a message, say).
  // It never runs once Stop has returned.
  explicit LatestResult(std::function<void()> ready) : shared_(std::make_shared<Shared>()) {
    shared_->ready = std::move(ready);
  }
  ~LatestResult() { Stop(std::chrono::milliseconds(0)); }
  LatestResult(const LatestResult&) = delete;
  LatestResult& operator=(const LatestResult&) = delete;

  // Starts work for a new request, which supersedes every earlier one.
  void Start(Work work) {
    std::uint64_t request = 0;
    {
      const std::lock_guard lock(shared_->mutex);
      if (shared_->stopped) return;
      request = ++shared_->latest;
      shared_->result.reset();
      ++shared_->running;
    }
    // Detached: work stuck on a file that never answers cannot be joined.
    // When the system starts no more threads, the request gets no result.
    try {
      StartThread(std::move(work), request);
    } catch (const std::system_error&) {
      {
        const std::lock_guard lock(shared_->mutex);
        --shared_->running;
      }
      shared_->finished.notify_all();
    }
  }

  // Nothing earlier is taken any more.
  void Clear() {
    const std::lock_guard lock(shared_->mutex);
    ++shared_->latest;
    shared_->result.reset();
  }

  // The latest request's result, once, when it is in.
  std::optional<Result> Take() {
    const std::lock_guard lock(shared_->mutex);
    std::optional<Result> result = std::move(shared_->result);
    shared_->result.reset();
    return result;
  }

  // Requests whose work has not returned yet, superseded ones included.
  int Running() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->running;
  }

  // Waits at most wait until no work runs; true when none does.
  bool WaitUntilIdle(std::chrono::milliseconds wait) {
    std::unique_lock lock(shared_->mutex);
    return shared_->finished.wait_for(lock, wait, [this] { return shared_->running == 0; });
  }

  // No result is taken or announced any more. Waits at most wait for work
  // still running (so that what it uses is not torn down under it), never
  // for work stuck for good.
  void Stop(std::chrono::milliseconds wait) {
    std::unique_lock lock(shared_->mutex);
    shared_->stopped = true;
    shared_->result.reset();
    shared_->finished.wait_for(lock, wait, [this] { return shared_->running == 0; });
  }

 private:
  void StartThread(Work work, std::uint64_t request) {
    std::thread([shared = shared_, work = std::move(work), request] {
      std::optional<Result> result;
      if (shared->Current(request)) result.emplace(work());
      std::unique_lock lock(shared->mutex);
      if (result && !shared->stopped && shared->latest == request) {
        shared->result = std::move(result);
        if (shared->ready) shared->ready();
      }
      --shared->running;
      lock.unlock();
      shared->finished.notify_all();
    }).detach();
  }

  // Shared with the working threads; it outlives this object while one runs.
  struct Shared {
    mutable std::mutex mutex;
    std::condition_variable finished;
    std::function<void()> ready;
    std::uint64_t latest = 0;
    std::optional<Result> result;
    int running = 0;
    bool stopped = false;

    bool Current(std::uint64_t request) {
      const std::lock_guard lock(mutex);
      return !stopped && latest == request;
    }
  };

  std::shared_ptr<Shared> shared_;
};

}  // namespace vimbo
