// Runs a handler that measures pictures only once they are measured: the
// files are measured on worker threads first (see measure_first.h), and
// the handler then runs on the window's thread with the sizes at hand, so a
// slow or hung file never stops the window. While files are measured the
// window repaints and shows a busy cursor, and input that could run a
// handler is held and replayed in order after the handler, so handlers still
// run one after the other in the order of their input.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "core/text.h"
#include "measure/measure_first.h"

namespace vimbo::qt {

class MeasuredDelivery : public QObject {
 public:
  explicit MeasuredDelivery(MeasurePictureFn measure);
  ~MeasuredDelivery() override;

  // Measures paths, then runs handler; when something is being measured
  // already, all this waits its turn.
  void Run(std::vector<Text> paths, std::function<void()> handler);
  // Runs task now, or in its turn after what is being measured.
  void RunInTurn(std::function<void()> task);
  bool Busy() const { return first_.Turns().Busy(); }
  // The platform's LoadPictureFile (see MeasureFirst).
  std::optional<PictureSize> LoadPicture(const Text& path) const {
    return first_.LoadPicture(path);
  }
  // The window is going: what waits is dropped, nothing more runs.
  void Cancel();

  void SetMeasure(MeasurePictureFn measure) { first_.SetMeasure(std::move(measure)); }
  void SetTimeLimit(std::chrono::milliseconds limit) { first_.Turns().SetTimeLimit(limit); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Finish();
  // Shows the busy cursor and holds input exactly while something is
  // measured.
  void ShowBusy(bool busy);

  MeasureFirst first_;
  bool showsBusy_ = false;
};

}  // namespace vimbo::qt
