// How the program meets the user's desktop session: the Qt platform it runs
// on, and the name the desktop's tray and task lists show for it.
#pragma once

#include <QString>

namespace vimbo::qt {

// The environment the choice of platform is made from.
struct SessionEnvironment {
  QString qtPlatform;      // QT_QPA_PLATFORM: the user's own choice
  QString waylandDisplay;  // WAYLAND_DISPLAY
  QString display;         // DISPLAY: an X server, XWayland in a Wayland session
  QString sessionType;     // XDG_SESSION_TYPE
};

// "xcb" when the program should run through XWayland, empty to leave the
// choice to Qt.
QString PreferredQtPlatform(const SessionEnvironment& environment);

// Before the application object exists: makes the choice for this process.
void ChooseQtPlatform();

// Once it exists: gives programs started from here the user's environment
// back and names the program for the desktop.
void EnterDesktopSession();

}  // namespace vimbo::qt
