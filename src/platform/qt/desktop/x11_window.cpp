/*
 * Adds the skip-taskbar and skip-pager states to a window's _NET_WM_STATE property over Qt's own X
 * connection. The present list is read, missing atoms are appended and the whole list is written
 * back. Window managers read the property when the window is mapped, so the write must come before
 * that. Without VIMBO_HAVE_XCB the call does nothing.
 */
#include "platform/qt/desktop/x11_window.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef VIMBO_HAVE_XCB
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#endif

namespace vimbo::qt {

#ifdef VIMBO_HAVE_XCB
namespace {

// The 0 lets the server create an unknown name, so XCB_ATOM_NONE means the request failed.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

void KeepOffTaskbar(QWidget* window) {
  // Other platforms (offscreen among them) may offer the X11 interface
  // without a connection behind it.
  if (window == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (connection == nullptr || xcb_connection_has_error(connection)) return;
  // winId() creates the native window if there is none yet, so the property can be set before the
  // first show.
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
  const xcb_atom_t wanted[] = {Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                               Atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
  if (state == XCB_ATOM_NONE) return;

  // Keeps whatever states are already asked for.
  std::vector<xcb_atom_t> atoms;
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
  if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
    if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
      const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      // The length is in bytes: 12 bytes make 3 atoms.
      atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
  }
  for (xcb_atom_t atom : wanted) {
    // Skipping atoms already listed keeps repeated calls from adding duplicates.
    if (atom != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) {
      atoms.push_back(atom);
    }
  }
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(atoms.size()), atoms.data());
  // xcb only queues the change; this sends it now.
  xcb_flush(connection);
}
#else
void KeepOffTaskbar(QWidget*) {}
#endif

}  // namespace vimbo::qt
