/*
 * Answers sizes from measured_, which turns_ sets just before a handler runs and clears just
 * after, and otherwise measures on the spot.
 */
#include "measure/measure_first.h"

#include <utility>

namespace vimbo {

MeasureFirst::MeasureFirst(MeasurePictureFn measure, std::function<void()> measured)
    : measure_(measure),
      turns_(
          std::move(measure), [this](const MeasuredPictures* sizes) { measured_ = sizes; },
          std::move(measured)) {}

std::optional<PictureSize> MeasureFirst::LoadPicture(const Text& path) const {
  if (path.empty()) return std::nullopt;
  if (measured_) {
    // A file found unreadable or out of time has an empty answer here, so it is not read again.
    if (const std::optional<PictureSize>* answer = measured_->Find(path)) return *answer;
  }
  return measure_(path);
}

void MeasureFirst::Run(std::vector<Text> paths, MeasuredTurns::Task handler) {
  turns_.Run(std::move(paths), std::move(handler), kQuickWait);
}

void MeasureFirst::SetMeasure(MeasurePictureFn measure) {
  measure_ = measure;
  turns_.SetMeasure(std::move(measure));
}

}  // namespace vimbo
