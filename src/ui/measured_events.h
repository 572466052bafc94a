// The list's events whose handlers read pictures, each with the files it
// reads: a window measures those files first, off its thread, and runs the
// handler once they are in (measure/measure_first.h), so that a slow or hung
// file never stops it. Both windows take their list's events from here.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/text.h"
#include "ui/frmColor.h"

namespace vimbo {

struct MeasuredEvent {
  std::vector<Text> paths;
  // Runs the form's handler; the window calls it only while the form is
  // loaded, and then shows the model.
  std::function<void()> handler;
};

// The user selected the entry at index: DropList_Click with it selected.
MeasuredEvent ListSelection(frmColor& form, int index);

// A drop on the list: DropList_OLEDragDrop with the drop's arguments, kept
// until the handler runs.
MeasuredEvent ListDrop(frmColor& form, DataObject data, std::int32_t effect, std::int16_t button,
                       std::int16_t shift, float x, float y);

}  // namespace vimbo
