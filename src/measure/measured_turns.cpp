/*
 * Run starts one measuring at a time and parks its handler in handler_; Finish lends the sizes out
 * through provide_, runs that handler and then drains waiting_. A Run that must wait is queued
 * whole and called again in its turn.
 */
#include "measure/measured_turns.h"

#include <utility>

namespace vimbo {

MeasuredTurns::MeasuredTurns(MeasurePictureFn measure, Provide provide,
                             std::function<void()> measured)
    : measure_(std::move(measure)), provide_(std::move(provide)), measured_(std::move(measured)) {}

MeasuredTurns::~MeasuredTurns() { Cancel(); }

void MeasuredTurns::Cancel() {
  // The measuring's destructor waits until its answer call has returned.
  measuring_.reset();
  handler_ = nullptr;
  waiting_.clear();
}

void MeasuredTurns::Run(std::vector<Text> paths, Task handler,
                        std::chrono::milliseconds quickWait) {
  if (MustWait()) {
    waiting_.push_back(
        [this, paths = std::move(paths), handler = std::move(handler), quickWait]() mutable {
          // By then runningWaiting_ is set, so MustWait looks at Busy alone and the call is not
          // queued again behind later ones.
          Run(std::move(paths), std::move(handler), quickWait);
        });
    return;
  }
  if (paths.empty()) {
    handler();
    return;
  }
  handler_ = std::move(handler);
  const unsigned threads = MeasuringThreads(paths.size());
  measuring_ = std::make_unique<ParallelMeasure>(std::move(paths), measure_, limit_, threads,
                                                 [measured = measured_] {
                                                   if (measured) measured();
                                                 });
  if (measuring_->WaitFor(quickWait)) Finish();
}

void MeasuredTurns::RunInTurn(Task task) {
  if (MustWait()) {
    waiting_.push_back(std::move(task));
  } else {
    task();
  }
}

void MeasuredTurns::PassOver() {
  if (measuring_) measuring_->PassOver();
}

bool MeasuredTurns::ReadyToFinish() const { return measuring_ && measuring_->Done(); }

bool MeasuredTurns::Finish() {
  if (!ReadyToFinish()) return false;
  const MeasuredPictures measured = measuring_->Results();
  // Measuring and handler are cleared first, so that a Run made inside the handler can store its
  // own. The results share ownership of the paths and outlive this reset.
  measuring_.reset();
  Task handler = std::exchange(handler_, nullptr);
  provide_(&measured);
  handler();
  // measured is a local, so the pointer must be withdrawn before it goes.
  provide_(nullptr);
  RunWaiting();
  return true;
}

void MeasuredTurns::RunWaiting() {
  // A task's Run may finish at once and come back here; the outer loop carries on with the queue.
  if (runningWaiting_) return;
  runningWaiting_ = true;
  // A task may start a new measuring: what follows it waits again.
  while (!Busy() && !waiting_.empty()) {
    Task next = std::move(waiting_.front());
    waiting_.pop_front();
    next();
  }
  runningWaiting_ = false;
}

}  // namespace vimbo
