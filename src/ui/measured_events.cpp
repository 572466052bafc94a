/*
 * Pairs a list event's picture paths with a closure that runs the form's handler later, holding
 * the form by reference.
 */
#include "ui/measured_events.h"

#include <utility>

namespace vimbo {

MeasuredEvent ListSelection(frmColor& form, int index) {
  return {SelectedPicturePaths(form.DropList, index), [&form, index] {
            form.DropList.listIndex = index;
            form.DropList_Click();
          }};
}

MeasuredEvent ListDrop(frmColor& form, DataObject data, std::int32_t effect, std::int16_t button,
                       std::int16_t shift, float x, float y) {
  // Must come first: the closure below moves data, after which its paths may be gone.
  std::vector<Text> paths = PicturePathsOf(data);
  return {std::move(paths), [&form, data = std::move(data), effect, button, shift, x, y]() mutable {
            form.DropList_OLEDragDrop(data, effect, button, shift, x, y);
          }};
}

}  // namespace vimbo
