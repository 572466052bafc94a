// What every window shares of running a handler that reads pictures only
// once they are measured: the turns (measured_turns.h), the short wait
// before a window shows itself busy, and the sizes the platform's
// LoadPictureFile answers with while such a handler runs. A platform keeps
// only its own way of holding input while files are measured and of
// posting the answer back to the window's thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "core/image_tags.h"
#include "core/text.h"
#include "measure/measured_turns.h"
#include "measure/parallel_measure.h"

namespace vimbo {

// A drop of a few hundred files on a local disk is measured in a few
// milliseconds: that long the window simply waits, without a busy cursor.
// Kept short: the wait adds to the handler's own time without answering the
// window manager.
inline constexpr std::chrono::milliseconds kQuickWait{10};

class MeasureFirst {
 public:
  // measured: as MeasuredTurns' (on a measuring thread, it only sees to it
  // that Finish is called on the window's thread).
  MeasureFirst(MeasurePictureFn measure, std::function<void()> measured);

  // The platform's LoadPictureFile: nothing for the empty text; for a file
  // measured for the handler that runs, its measured answer; else the
  // measuring call's answer now.
  std::optional<PictureSize> LoadPicture(const Text& path) const;

  // Measures paths, waits for them at most kQuickWait, then runs handler
  // (see MeasuredTurns::Run).
  void Run(std::vector<Text> paths, MeasuredTurns::Task handler);

  MeasuredTurns& Turns() { return turns_; }
  const MeasuredTurns& Turns() const { return turns_; }

  void SetMeasure(MeasurePictureFn measure);

 private:
  MeasurePictureFn measure_;
  const MeasuredPictures* measured_ = nullptr;
  MeasuredTurns turns_;
};

}  // namespace vimbo
