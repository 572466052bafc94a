// Handlers that need pictures measured, run on the window's thread one
// after the other, each once its files are measured on worker threads (see
// parallel_measure.h): a slow or hung file never stops the window. The
// platform owns the window's thread: it hears (on a measuring thread) that
// a measuring has every answer, and then calls Finish on the window's
// thread. What comes meanwhile waits here, in order, and runs after the
// handler.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/text.h"
#include "measure/parallel_measure.h"

namespace vimbo {

class MeasuredTurns {
 public:
  // Where the handler finds the sizes: the platform's measuring call answers
  // from measured while it is set.
  using Provide = std::function<void(const MeasuredPictures* measured)>;
  using Task = std::function<void()>;

  // measured runs on a thread of the measuring when every file has its
  // answer; it must only see to it that Finish is called on the window's
  // thread (by posting a message, say). It may also come for a measuring
  // that was finished already; Finish then does nothing.
  MeasuredTurns(MeasurePictureFn measure, Provide provide, std::function<void()> measured);
  ~MeasuredTurns();
  MeasuredTurns(const MeasuredTurns&) = delete;
  MeasuredTurns& operator=(const MeasuredTurns&) = delete;

  // Measures paths, waits for them at most quickWait, and runs handler with
  // the sizes at hand when they are in by then; otherwise Busy() is true
  // and the handler runs from Finish. While something is measured or waits,
  // all this waits its turn.
  void Run(std::vector<Text> paths, Task handler, std::chrono::milliseconds quickWait);
  // Runs task now, or in its turn after what is measured and what waits.
  void RunInTurn(Task task);
  // Whether the measuring has every answer and Finish would run its handler.
  bool ReadyToFinish() const;
  // On the window's thread: when the measuring has every answer, runs its
  // handler and then what waits, oldest first, until one of those starts a
  // measuring again. True when the handler ran.
  bool Finish();
  bool Busy() const { return measuring_ != nullptr; }
  // The user gives up waiting: the files still unanswered count as
  // unreadable, as files that ran out of time do; the handler then runs from
  // Finish as usual.
  void PassOver();
  std::size_t Waiting() const { return waiting_.size(); }
  // The window is going: the measuring is left and what waits is dropped.
  void Cancel();

  void SetMeasure(MeasurePictureFn measure) { measure_ = std::move(measure); }
  void SetTimeLimit(std::chrono::milliseconds limit) { limit_ = limit; }

 private:
  bool MustWait() const { return Busy() || (!runningWaiting_ && !waiting_.empty()); }
  void RunWaiting();

  MeasurePictureFn measure_;
  Provide provide_;
  std::function<void()> measured_;
  std::chrono::milliseconds limit_ = kMeasureTimeLimit;
  std::unique_ptr<ParallelMeasure> measuring_;
  Task handler_;
  std::deque<Task> waiting_;
  bool runningWaiting_ = false;
};

}  // namespace vimbo
