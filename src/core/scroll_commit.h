// Which value a horizontal scroll bar's notification commits: the rule of
// the Windows scroll codes, kept apart from the system so it is tested
// everywhere.
#pragma once

#include <algorithm>
#include <optional>

namespace vimbo {

// The scroll codes of WM_HSCROLL.
enum ScrollCode : int {
  kLineLeft = 0,
  kLineRight = 1,
  kPageLeft = 2,
  kPageRight = 3,
  kThumbPosition = 4,
  kThumbTrack = 5,
  kLeft = 6,
  kRight = 7,
  kEndScroll = 8,
};

struct ScrollRange {
  int min = 0;
  int max = 0;
  int smallChange = 1;
  int largeChange = 1;
};

// Line, page, Home/End and thumb-position codes commit at once; tracking
// the thumb and the end of scrolling commit nothing (the end is not sent for
// keys on every system, so nothing may wait for it).
inline std::optional<int> ScrollCommit(int code, int thumbPosition, int value,
                                       const ScrollRange& range) {
  int target = 0;
  switch (code) {
    case kLineLeft:
    case kLineRight:
      target = value + (code == kLineRight ? range.smallChange : -range.smallChange);
      break;
    case kPageLeft:
    case kPageRight:
      target = value + (code == kPageRight ? range.largeChange : -range.largeChange);
      break;
    case kThumbPosition:
      target = thumbPosition;
      break;
    case kLeft:
      target = range.min;
      break;
    case kRight:
      target = range.max;
      break;
    default:
      return std::nullopt;
  }
  return std::clamp(target, range.min, range.max);
}

}  // namespace vimbo
