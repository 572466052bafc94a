#include "platform/qt/desktop/desktop_session.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace vimbo::qt {
namespace {

constexpr char kPlatformVariable[] = "QT_QPA_PLATFORM";
bool platformChosenHere = false;

}  // namespace

// On native Wayland a client may set the clipboard only while it has the
// keyboard focus, the clipboard goes with the program unless a manager
// keeps it, and a window can neither place nor raise itself: a commit from a
// window shown from the tray, a drop from another program's window or a
// second start bringing the window up could all fail there. Through
// XWayland each of them works as on X11, and the Wayland clipboard gets the
// copy from it. The user's own QT_QPA_PLATFORM always wins.
QString PreferredQtPlatform(const SessionEnvironment& environment) {
  if (!environment.qtPlatform.isEmpty() || environment.display.isEmpty()) return {};
  const bool wayland = !environment.waylandDisplay.isEmpty() ||
                       environment.sessionType.compare(u"wayland", Qt::CaseInsensitive) == 0;
  return wayland ? QStringLiteral("xcb") : QString();
}

void ChooseQtPlatform() {
  const QString platform = PreferredQtPlatform(
      {qEnvironmentVariable(kPlatformVariable), qEnvironmentVariable("WAYLAND_DISPLAY"),
       qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("XDG_SESSION_TYPE")});
  if (platform.isEmpty()) return;
  qputenv(kPlatformVariable, platform.toLatin1());
  platformChosenHere = true;
}

void EnterDesktopSession() {
  // Programs opened from here (a browser, a mail program) choose for
  // themselves; the program's own clipboard keeper chooses as it did.
  if (platformChosenHere) qunsetenv(kPlatformVariable);
  // The tray's item title and the task lists read the application name.
  QCoreApplication::setApplicationName(QStringLiteral("Vimbo Color"));
  QGuiApplication::setDesktopFileName(QStringLiteral("vimbo-color"));
}

}  // namespace vimbo::qt
