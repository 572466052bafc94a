#include "platform/qt/desktop/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#ifdef VIMBO_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace vimbo::qt {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The value of a Qt argument given as "-name value" or "--name value".
std::string Argument(int argc, char** argv, std::string_view name) {
  for (int i = 1; i + 1 < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--")) arg.remove_prefix(1);
    if (arg.size() == name.size() + 1 && arg.front() == '-' && arg.substr(1) == name) {
      return argv[i + 1];
    }
  }
  return "";
}

// The platforms Qt will try, in its order of choice.
std::vector<std::string> Platforms(int argc, char** argv) {
  std::string names = Argument(argc, argv, "platform");
  if (names.empty()) names = Env("QT_QPA_PLATFORM");
  // In a Wayland session Qt tries Wayland first and X11 after it.
  if (names.empty()) names = Env("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
  std::vector<std::string> platforms;
  std::size_t start = 0;
  while (start <= names.size()) {
    const std::size_t end = std::min(names.find(';', start), names.size());
    std::string name = names.substr(start, end - start);
    name = name.substr(0, name.find(':'));  // options after the name
    if (!name.empty()) platforms.push_back(name);
    start = end + 1;
  }
  return platforms;
}

bool XDisplayReachable(const std::string& display) {
#ifdef VIMBO_HAVE_XCB
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool reachable = connection != nullptr && xcb_connection_has_error(connection) == 0;
  if (connection != nullptr) xcb_disconnect(connection);
  return reachable;
#else
  return !display.empty();
#endif
}

bool SocketReachable(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  // Without waiting: a compositor too busy to take the connection at once
  // is still there.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const bool reachable =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
      errno == EAGAIN || errno == EINPROGRESS;
  ::close(fd);
  return reachable;
}

constexpr char kProgram[] = "vimbo-color: ";

// What is missing for one platform; empty when its display is there.
std::string Missing(const std::string& platform, int argc, char** argv) {
  if (platform == "xcb") {
    std::string display = Argument(argc, argv, "display");
    if (display.empty()) display = Env("DISPLAY");
    if (display.empty()) {
      return "画面がありません（DISPLAY が設定されていません）。X11 "
             "のデスクトップの中で起動するか、"
             "DISPLAY を設定してください。 / No display: DISPLAY is not set; run it inside an X11 "
             "desktop session or set DISPLAY.";
    }
    if (XDisplayReachable(display)) return "";
    return "X11 のディスプレイ " + display +
           " に接続できません。動いている X サーバーを DISPLAY に設定してください。 / Cannot "
           "connect to the X11 display " +
           display + "; set DISPLAY to a running X server.";
  }
  if (platform.starts_with("wayland")) {
    if (!Env("WAYLAND_SOCKET").empty()) return "";
    std::string socket = Env("WAYLAND_DISPLAY");
    if (socket.empty()) socket = "wayland-0";
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    const std::string path = socket.front() == '/' ? socket : runtime + "/" + socket;
    if ((socket.front() == '/' || !runtime.empty()) && SocketReachable(path)) return "";
    return "Wayland のコンポジター " + socket +
           " に接続できません。Wayland のデスクトップの中で起動するか、WAYLAND_DISPLAY "
           "を設定してください。 / Cannot connect to the Wayland compositor " +
           socket + "; run it inside a Wayland desktop session or set WAYLAND_DISPLAY.";
  }
  // Platforms without a display server (offscreen, vnc, eglfs, ...) are
  // Qt's to judge.
  return "";
}

}  // namespace

std::string MissingDisplay(int argc, char** argv) {
  std::string first;
  for (const std::string& platform : Platforms(argc, argv)) {
    std::string missing = Missing(platform, argc, argv);
    // Qt goes on to the next platform of a list when one cannot start.
    if (missing.empty()) return "";
    if (first.empty()) first = std::move(missing);
  }
  return first.empty() ? "" : kProgram + first;
}

}  // namespace vimbo::qt
