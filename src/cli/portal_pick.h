// How vimbo-tags and its portal helper talk: the helper writes "R G B" and
// a line feed and ends with 0, or ends with one of these.
#pragma once

namespace vimbo::cli {

inline constexpr char kPortalHelperName[] = "vimbo-pick-portal";
inline constexpr char kPortalHelperDir[] = VIMBO_LIBEXEC_DIR;
inline constexpr int kPortalCancelled = 1;
inline constexpr int kPortalFailed = 3;  // the reason is on the error output

// The portal's channel value, 0 to 1, as an 8-bit one.
inline int PortalChannel(double value) {
  const double clamped = value < 0 ? 0 : value > 1 ? 1 : value;
  return static_cast<int>(clamped * 255 + 0.5);
}

}  // namespace vimbo::cli
