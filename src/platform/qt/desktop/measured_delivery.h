// Runs a handler that measures pictures only once they are measured: the
// files are measured on worker threads first (see parallel_measure.h), and
// the handler then runs on the window's thread with the sizes at hand, so a
// slow or hung file never stops the window. While files are measured the
// window repaints and shows a busy cursor, and input that could run a
// handler is held and replayed in order after the handler, so handlers still
// run one after the other in the order of their input.
#pragma once

#include <QObject>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/text.h"
#include "platform/parallel_measure.h"

namespace vimbo::qt {

class MeasuredDelivery : public QObject {
 public:
  // Where the handler finds the sizes: the platform's measuring call answers
  // from measured while it is set.
  using Provide = std::function<void(const MeasuredPictures* measured)>;

  MeasuredDelivery(MeasurePictureFn measure, Provide provide);
  ~MeasuredDelivery() override;

  // Measures paths, then runs handler; when something is being measured
  // already, all this waits its turn.
  void Run(std::vector<Text> paths, std::function<void()> handler);
  // Runs task now, or in its turn after what is being measured.
  void RunInTurn(std::function<void()> task);
  bool Busy() const { return measuring_ != nullptr; }
  // The window is going: what waits is dropped, nothing more runs.
  void Cancel();

  void SetMeasure(MeasurePictureFn measure) { measure_ = std::move(measure); }
  void SetTimeLimit(std::chrono::milliseconds limit) { limit_ = limit; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Finish();
  void RunWaiting();

  MeasurePictureFn measure_;
  Provide provide_;
  std::chrono::milliseconds limit_ = kMeasureTimeLimit;
  std::unique_ptr<ParallelMeasure> measuring_;
  std::function<void()> handler_;
  // Held input and calls that came while measuring, oldest first.
  std::deque<std::function<void()>> waiting_;
  bool runningWaiting_ = false;
  bool showsBusy_ = false;
};

}  // namespace vimbo::qt
