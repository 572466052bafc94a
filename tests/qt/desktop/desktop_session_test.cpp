// The choice of Qt platform in each kind of desktop session.
#include "platform/qt/desktop/desktop_session.h"

#include <gtest/gtest.h>

namespace vimbo::qt {
namespace {

// The environment lists the user's own platform choice, the Wayland display, the X display and the
// session type, in that order. An empty platform means that no preference is given.
struct Case {
  const char* what;
  SessionEnvironment environment;
  const char* platform;
};

// Choosing xcb takes a sign of Wayland, an X display to connect to and no choice by the user. The
// session type counts in any case: "Wayland" works like "wayland".
TEST(PreferredQtPlatform, XWaylandInAWaylandSessionUnlessTheUserChose) {
  const Case cases[] = {
      {"X11 session", {"", "", ":0", "x11"}, ""},
      {"X11 without a session type", {"", "", ":0", ""}, ""},
      {"Wayland with XWayland", {"", "wayland-0", ":1", "wayland"}, "xcb"},
      {"Wayland socket alone says Wayland", {"", "wayland-0", ":1", ""}, "xcb"},
      {"session type alone says Wayland", {"", "", ":1", "Wayland"}, "xcb"},
      {"Wayland without XWayland", {"", "wayland-0", "", "wayland"}, ""},
      {"the user's wayland wins", {"wayland", "wayland-0", ":1", "wayland"}, ""},
      {"the user's xcb wins", {"xcb", "wayland-0", ":1", "wayland"}, ""},
      {"the user's offscreen wins", {"offscreen", "", ":0", ""}, ""},
      {"nothing at all", {"", "", "", ""}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PreferredQtPlatform(c.environment), QString::fromLatin1(c.platform)) << c.what;
  }
}

}  // namespace
}  // namespace vimbo::qt
