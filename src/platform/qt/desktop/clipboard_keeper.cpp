#include "platform/qt/desktop/clipboard_keeper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef VIMBO_HAVE_XCB
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#endif

namespace vimbo::qt {
namespace {

constexpr int kTakeOverMs = 3000;
constexpr int kRecheckMs = 100;
constexpr int kPollMs = 2000;
// The X window through which the program owns the clipboard and the server
// time at which it took it, passed to the keeper: it takes the clipboard
// over only from that window and only with that time.
constexpr char kOwnerVariable[] = "VIMBO_CLIPBOARD_OWNER";
constexpr char kOwnedSinceVariable[] = "VIMBO_CLIPBOARD_OWNED_SINCE";
// Set to "now" by vimbo-tags --copy: the keeper takes the clipboard for a
// copy asked for at this moment, from whoever owns it, and tells on its
// standard output when it has.
constexpr char kTakeVariable[] = "VIMBO_CLIPBOARD_TAKE";
// For the tests: a keeper made slow on purpose. It waits, before it takes
// the clipboard over, until it can read a byte from the FIFO this names.
constexpr char kGateVariable[] = "VIMBO_CLIPBOARD_KEEPER_GATE";
// For the tests: a keeper that stops itself (SIGSTOP) at the named step of
// its hand-over, as a debugger or a frozen cgroup may stop it anywhere.
constexpr char kStopVariable[] = "VIMBO_CLIPBOARD_KEEPER_STOP";

bool IsX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Runs lost once the clipboard no longer holds mine: at each change Qt
// reports, again a moment later (the notices of a change can come in either
// order), and every kPollMs in case a notice went missing.
template <typename Lost>
void WhenClipboardLost(QObject* context, const QMimeData* mine, Lost lost) {
  auto check = [mine, lost] {
    if (!ClipboardHolds(mine)) lost();
  };
  QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, context,
                   [context, check](QClipboard::Mode mode) {
                     if (mode != QClipboard::Clipboard) return;
                     check();
                     QTimer::singleShot(kRecheckMs, context, check);
                   });
  auto* poll = new QTimer(context);
  QObject::connect(poll, &QTimer::timeout, context, check);
  poll->start(kPollMs);
}

void WaitAtTheGate() {
  const char* gate = std::getenv(kGateVariable);
  if (gate == nullptr) return;
  const int fd = ::open(gate, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char byte = 0;
  while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

void StopAt(const char* step) {
  const char* wanted = std::getenv(kStopVariable);
  if (wanted != nullptr && std::strcmp(wanted, step) == 0) ::raise(SIGSTOP);
}

#ifdef VIMBO_HAVE_XCB
xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

xcb_atom_t ClipboardAtom(xcb_connection_t* connection) { return Atom(connection, "CLIPBOARD"); }

xcb_window_t ClipboardOwner(xcb_connection_t* connection, xcb_atom_t clipboard) {
  xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, clipboard), nullptr);
  if (reply == nullptr) return XCB_WINDOW_NONE;
  const xcb_window_t owner = reply->owner;
  std::free(reply);
  return owner;
}

bool ReadNumber(const char* text, unsigned long& number) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  number = std::strtoul(text, &end, 10);
  return *end == '\0' && errno == 0 && number != 0 && number <= UINT32_MAX;
}

// Learns, from the X server's own notices (XFixes), the server time at
// which each window took the clipboard. The time a program passed when it
// took the clipboard is the only way another program can take it over
// "only if nobody took it since": the server refuses an owner change whose
// time is earlier than the last change.
class OwnershipClock : public QAbstractNativeEventFilter {
 public:
  static OwnershipClock* Get() {
    static OwnershipClock* clock = Start();
    return clock;
  }

  // The time at which owner took the clipboard, once its notice has come;
  // 0 when none came (or another window took the clipboard since).
  xcb_timestamp_t OwnedSince(xcb_window_t owner) const {
    return owner != XCB_WINDOW_NONE && owner == owner_ ? since_ : 0;
  }

  // Runs changed after each later change of the clipboard's owner, from the
  // event loop; an empty one stops that.
  void OnChange(std::function<void()> changed) { changed_ = std::move(changed); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != firstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) return false;
    auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->window != window_) return false;
    if (notify->selection == clipboard_) {
      owner_ = notify->owner;
      since_ = notify->selection_timestamp;
      // Qt reports no change when the new owner took the clipboard at this
      // program's own time, as the keeper does.
      QTimer::singleShot(0, QCoreApplication::instance(), [this] {
        if (changed_) changed_();
      });
    }
    return true;  // this program's own subscription: nothing for Qt
  }

 private:
  static OwnershipClock* Start() {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr) return nullptr;
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (extension == nullptr || !extension->present) return nullptr;
    std::free(xcb_xfixes_query_version_reply(
        connection,
        xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t clipboard = ClipboardAtom(connection);
    if (screen == nullptr || clipboard == XCB_ATOM_NONE) return nullptr;
    auto* clock = new OwnershipClock;
    clock->firstEvent_ = extension->first_event;
    clock->clipboard_ = clipboard;
    clock->window_ = xcb_generate_id(connection);
    xcb_create_window(connection, 0, clock->window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_xfixes_select_selection_input(connection, clock->window_, clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(connection);
    QCoreApplication::instance()->installNativeEventFilter(clock);
    return clock;
  }

  std::uint8_t firstEvent_ = 0;
  xcb_atom_t clipboard_ = XCB_ATOM_NONE;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  xcb_window_t owner_ = XCB_WINDOW_NONE;
  xcb_timestamp_t since_ = 0;
  std::function<void()> changed_;
};

// The keeper serves the clipboard itself, on a connection of its own: the
// hand-over must happen in one request that the server decides (an owner
// change at the program's own time), and a toolkit always takes the
// clipboard at a time of its own choosing.
class KeeperServer {
 public:
  KeeperServer(xcb_connection_t* connection, QByteArray utf8)
      : connection_(connection), utf8_(std::move(utf8)), latin1_(Latin1(utf8_)) {}

  // Takes the clipboard over from the program's window program, at the time
  // since at which it took it. The server refuses the change when anyone
  // took the clipboard after that time, so a newer copy is never
  // overwritten, and nothing here can hold up any other program of the
  // display, however long this keeper is stopped between its steps.
  bool TakeOver(xcb_window_t program, xcb_timestamp_t since) {
    if (!InternAtoms()) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    if (screen == nullptr) return false;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, 0, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    StopAt("look");
    // The program's window, or none when the program has ended since.
    const xcb_window_t owner = ClipboardOwner(connection_, clipboard_);
    if (owner != program && owner != XCB_WINDOW_NONE) return false;
    StopAt("take");
    xcb_set_selection_owner(connection_, window_, clipboard_, since);
    xcb_flush(connection_);
    StopAt("check");
    since_ = since;
    return ClipboardOwner(connection_, clipboard_) == window_;
  }

  // Takes the clipboard at the server's present time, learnt from a
  // property change on the keeper's own window: a copy that the user makes
  // in another program later still wins, and the keeper can answer
  // requests and TIMESTAMP with the time it took the clipboard at.
  bool TakeNow() {
    if (!InternAtoms()) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    if (screen == nullptr) return false;
    window_ = xcb_generate_id(connection_);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, 0, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, timestamp_, XCB_ATOM_INTEGER,
                        32, 0, nullptr);
    xcb_flush(connection_);
    xcb_timestamp_t now = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
      const bool changed = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
      if (changed) now = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
      std::free(event);
      if (changed) break;
    }
    if (now == XCB_CURRENT_TIME) return false;
    xcb_set_selection_owner(connection_, window_, clipboard_, now);
    since_ = now;
    return ClipboardOwner(connection_, clipboard_) == window_;
  }

  // Answers requests for the text until another program takes the
  // clipboard (a transfer under way is still completed) or the display
  // goes away.
  int Serve() {
    StopAt("serve");
    return AnswerUntilLost(false);
  }

  // After a take-over that another program overtook at once: whoever asked
  // in between still gets the text, in full.
  void AnswerThoseWhoAsked() { AnswerUntilLost(true); }

 private:
  static constexpr int kStalledMs = 5000;

  int AnswerUntilLost(bool lost) {
    const std::uint32_t maximum = xcb_get_maximum_request_length(connection_);
    // 4-byte units; a property change request has 24 bytes of its own.
    chunk_ = std::clamp<std::size_t>(std::size_t{maximum} * 4, 1024, std::size_t{1} << 20) - 24;
    const int fd = xcb_get_file_descriptor(connection_);
    auto handle = [this, &lost](xcb_generic_event_t* event) {
      if (Handle(event)) lost = true;
      std::free(event);
    };
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) handle(event);
      if (lost && transfers_.empty()) {
        // Every answer carried out before the connection closes: a server
        // that sees the close together with the last requests may drop
        // them, and the program that asked would wait for nothing.
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        return 0;
      }
      if (xcb_connection_has_error(connection_) != 0) return 1;
      DropStalledTransfers();
      // Writing a large piece reads what comes in meanwhile into the queue,
      // where waiting on the socket would not see it.
      xcb_flush(connection_);
      if (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
        handle(event);
        continue;
      }
      pollfd wait{fd, POLLIN, 0};
      ::poll(&wait, 1, kStalledMs);
    }
  }

  struct Transfer {
    xcb_atom_t type = XCB_ATOM_NONE;
    const QByteArray* data = nullptr;
    qsizetype offset = 0;
    std::chrono::steady_clock::time_point last;
  };

  static QByteArray Latin1(const QByteArray& utf8) { return QString::fromUtf8(utf8).toLatin1(); }

  bool InternAtoms() {
    struct Wanted {
      xcb_atom_t* atom;
      const char* name;
    };
    const Wanted wanted[] = {{&clipboard_, "CLIPBOARD"},
                             {&targets_, "TARGETS"},
                             {&timestamp_, "TIMESTAMP"},
                             {&utf8String_, "UTF8_STRING"},
                             {&plainUtf8_, "text/plain;charset=utf-8"},
                             {&plain_, "text/plain"},
                             {&text_, "TEXT"},
                             {&incr_, "INCR"}};
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const Wanted& w : wanted) {
      cookies.push_back(
          xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(w.name)), w.name));
    }
    bool all = true;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
      xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookies[i], nullptr);
      *wanted[i].atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
      all = all && reply != nullptr;
      std::free(reply);
    }
    return all;
  }

  // Gives whether the clipboard was lost.
  bool Handle(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
      case XCB_SELECTION_CLEAR: {
        const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
        return clear->selection == clipboard_;
      }
      case XCB_SELECTION_REQUEST:
        Answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
        return false;
      case XCB_PROPERTY_NOTIFY:
        GoOn(*reinterpret_cast<const xcb_property_notify_event_t*>(event));
        return false;
      default:
        return false;
    }
  }

  void Answer(const xcb_selection_request_event_t& request) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    // Clients older than the ICCCM name no property: the target serves.
    const xcb_atom_t property =
        request.property != xcb_atom_t{XCB_ATOM_NONE} ? request.property : request.target;
    const bool current = request.time == XCB_CURRENT_TIME || request.time >= since_;
    if (request.selection == clipboard_ && current && Put(request, property)) {
      notify.property = property;
    }
    xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(connection_);
  }

  bool Put(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    const xcb_window_t requestor = request.requestor;
    const xcb_atom_t target = request.target;
    if (target == targets_) {
      const xcb_atom_t offered[] = {targets_, timestamp_,      utf8String_, plainUtf8_,
                                    plain_,   XCB_ATOM_STRING, text_};
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM,
                          32, std::size(offered), offered);
      return true;
    }
    if (target == timestamp_) {
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER,
                          32, 1, &since_);
      return true;
    }
    if (target == utf8String_ || target == plainUtf8_ || target == plain_) {
      return PutData(requestor, property, target, utf8_);
    }
    if (target == XCB_ATOM_STRING || target == text_) {
      return PutData(requestor, property, XCB_ATOM_STRING, latin1_);
    }
    return false;
  }

  bool PutData(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
               const QByteArray& data) {
    if (static_cast<std::size_t>(data.size()) <= chunk_) {
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                          static_cast<std::uint32_t>(data.size()), data.constData());
      return true;
    }
    // Too big for one request: handed over in pieces, each when the
    // requestor has deleted the one before (INCR).
    const std::uint32_t size = static_cast<std::uint32_t>(data.size());
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, requestor, XCB_CW_EVENT_MASK, &events);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1,
                        &size);
    transfers_[{requestor, property}] = {type, &data, 0, std::chrono::steady_clock::now()};
    return true;
  }

  void GoOn(const xcb_property_notify_event_t& event) {
    if (event.state != XCB_PROPERTY_DELETE) return;
    const auto found = transfers_.find({event.window, event.atom});
    if (found == transfers_.end()) return;
    Transfer& transfer = found->second;
    const qsizetype left = transfer.data->size() - transfer.offset;
    const auto piece =
        static_cast<std::uint32_t>(std::min<std::size_t>(static_cast<std::size_t>(left), chunk_));
    // The last piece is empty: it ends the transfer.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, event.window, event.atom, transfer.type,
                        8, piece, transfer.data->constData() + transfer.offset);
    transfer.offset += piece;
    transfer.last = std::chrono::steady_clock::now();
    if (piece == 0) Forget(found);
  }

  void Forget(std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer>::iterator transfer) {
    const xcb_window_t requestor = transfer->first.first;
    transfers_.erase(transfer);
    for (const auto& [key, other] : transfers_) {
      if (key.first == requestor) return;
    }
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(connection_, requestor, XCB_CW_EVENT_MASK, &none);
  }

  // A requestor that went away in the middle of a transfer.
  void DropStalledTransfers() {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = transfers_.begin(); it != transfers_.end();) {
      auto next = std::next(it);
      if (now - it->second.last >= std::chrono::milliseconds(kStalledMs)) Forget(it);
      it = next;
    }
  }

  xcb_connection_t* connection_;
  QByteArray utf8_;
  QByteArray latin1_;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  xcb_timestamp_t since_ = 0;
  std::size_t chunk_ = 0;
  xcb_atom_t clipboard_ = XCB_ATOM_NONE, targets_ = XCB_ATOM_NONE, timestamp_ = XCB_ATOM_NONE,
             utf8String_ = XCB_ATOM_NONE, plainUtf8_ = XCB_ATOM_NONE, plain_ = XCB_ATOM_NONE,
             text_ = XCB_ATOM_NONE, incr_ = XCB_ATOM_NONE;
  std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> transfers_;
};
#endif

}  // namespace

const QMimeData* PutOnClipboard(const QString& text) {
#ifdef VIMBO_HAVE_XCB
  // Listening from before the first copy, so that its time is heard.
  if (IsX11()) OwnershipClock::Get();
#endif
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(text, QClipboard::Clipboard);
  return clipboard->ownsClipboard() ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

bool ClipboardHolds(const QMimeData* mine) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // While this program owns the selection, Qt gives back its own data; for
  // any other owner (or none) it gives the data of the X clipboard.
  return mine != nullptr && clipboard->ownsClipboard() &&
         clipboard->mimeData(QClipboard::Clipboard) == mine;
}

int RunClipboardKeeper() {
  // Out of the program's session and process group: the keeper outlives it.
  ::setsid();
  QFile input;
  if (!input.open(stdin, QIODevice::ReadOnly)) return 1;
  QByteArray text = input.readAll();
  input.close();
#ifdef VIMBO_HAVE_XCB
  const char* take = std::getenv(kTakeVariable);
  if (take != nullptr && std::strcmp(take, "now") == 0) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> closing(connection,
                                                                                 xcb_disconnect);
    if (xcb_connection_has_error(connection) != 0) return 1;
    KeeperServer keeper(connection, std::move(text));
    if (!keeper.TakeNow()) {
      keeper.AnswerThoseWhoAsked();
      return 1;
    }
    // Told, and the pipe let go: the command that started the keeper ends.
    const char taken = '1';
    if (::write(STDOUT_FILENO, &taken, 1) != 1) return 1;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::close(null);
    }
    return keeper.Serve();
  }
  unsigned long program = 0;
  unsigned long since = 0;
  if (!ReadNumber(std::getenv(kOwnerVariable), program) ||
      !ReadNumber(std::getenv(kOwnedSinceVariable), since)) {
    return 1;
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> closing(connection,
                                                                               xcb_disconnect);
  if (xcb_connection_has_error(connection) != 0) return 1;
  WaitAtTheGate();
  KeeperServer keeper(connection, std::move(text));
  if (!keeper.TakeOver(static_cast<xcb_window_t>(program), static_cast<xcb_timestamp_t>(since))) {
    keeper.AnswerThoseWhoAsked();
    return 1;
  }
  return keeper.Serve();
#else
  return 1;
#endif
}

bool StartedAsClipboardKeeper(int argc, char** argv) {
  const char* variable = std::getenv(kClipboardKeeperVariable);
  return argc == 2 && std::strcmp(argv[1], kClipboardKeeperArgument) == 0 && variable != nullptr &&
         std::strcmp(variable, "1") == 0;
}

void HandClipboardToKeeper(const QMimeData* mine, const QString& text, const QString& folder) {
  if (!IsX11()) return;
#ifdef VIMBO_HAVE_XCB
  xcb_connection_t* connection = X11Connection();
  OwnershipClock* clock = OwnershipClock::Get();
  if (connection == nullptr || clock == nullptr) return;
  const xcb_window_t owner = ClipboardOwner(connection, ClipboardAtom(connection));
  // The round trip above has brought every notice of an owner change
  // before it; a copy made in another program just now may not have been
  // seen yet either.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (!ClipboardHolds(mine)) return;
  const xcb_timestamp_t since = clock->OwnedSince(owner);
  // Without the time of its own copy the program cannot hand it over
  // safely: the copy goes with the program.
  if (since == 0) return;

  QTemporaryFile file(folder + QStringLiteral("/clipboard-XXXXXX"));
  if (!file.open()) return;
  const QByteArray bytes = text.toUtf8();
  if (file.write(bytes) != bytes.size() || !file.flush()) return;

  QProcess keeper;
  keeper.setProgram(QCoreApplication::applicationFilePath());
  keeper.setArguments({QString::fromLatin1(kClipboardKeeperArgument)});
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kClipboardKeeperVariable), QStringLiteral("1"));
  environment.insert(QString::fromLatin1(kOwnerVariable), QString::number(owner));
  environment.insert(QString::fromLatin1(kOwnedSinceVariable), QString::number(since));
  keeper.setProcessEnvironment(environment);
  keeper.setWorkingDirectory(QStringLiteral("/"));
  keeper.setStandardInputFile(file.fileName());
  keeper.setStandardOutputFile(QProcess::nullDevice());
  keeper.setStandardErrorFile(QProcess::nullDevice());

  QEventLoop wait;
  WhenClipboardLost(&wait, mine, [&wait] { wait.quit(); });
  clock->OnChange([&wait, mine] {
    if (!ClipboardHolds(mine)) wait.quit();
  });
  QTimer::singleShot(kTakeOverMs, &wait, &QEventLoop::quit);
  // The temporary file goes when this returns: the keeper has read it by
  // the time it owns the clipboard.
  if (keeper.startDetached() && ClipboardHolds(mine)) wait.exec();
  clock->OnChange({});
#else
  (void)mine;
  (void)text;
  (void)folder;
#endif
}

}  // namespace vimbo::qt
