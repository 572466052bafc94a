// A colour picked from the screen by the user: on X11 by a click with the
// pointer grabbed, on Wayland through the desktop portal.
#pragma once

#include <string>

#include "core/css_color.h"

namespace vimbo::cli {

struct PickOutcome {
  enum class Kind { kPicked, kCancelled, kFailed };
  Kind kind = Kind::kFailed;
  Rgb color{};
  std::string message;  // why it failed, for the user
};

// Picks on the desktop the environment names: through the portal in a
// Wayland session (whose X server, if any, shows only X clients on its
// root window), else on the X display.
PickOutcome PickFromScreen();

// The pointer grabbed with a crosshair until a click: the left button picks
// the pixel under the pointer, Esc or the right button cancels. The grab
// ends with the connection, so also when the program is killed.
PickOutcome PickOnX11(const char* display);

// The portal's PickColor, asked by the helper program beside this one.
PickOutcome PickThroughPortal();

}  // namespace vimbo::cli
