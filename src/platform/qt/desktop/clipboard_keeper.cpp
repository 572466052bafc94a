#include "platform/qt/desktop/clipboard_keeper.h"

#include <fcntl.h>
#include <unistd.h>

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
#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef VIMBO_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace vimbo::qt {
namespace {

constexpr int kTakeOverMs = 3000;
constexpr int kRecheckMs = 100;
constexpr int kPollMs = 2000;
// The X window through which the program owns the clipboard, passed to the
// keeper: it takes the clipboard over only from that window.
constexpr char kOwnerVariable[] = "VIMBO_CLIPBOARD_OWNER";
// For the tests: a keeper made slow on purpose. It waits, before it takes
// the clipboard over, until it can read a byte from the FIFO this names.
constexpr char kGateVariable[] = "VIMBO_CLIPBOARD_KEEPER_GATE";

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

#ifdef VIMBO_HAVE_XCB
xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t ClipboardAtom(xcb_connection_t* connection) {
  static constexpr char kName[] = "CLIPBOARD";
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

xcb_window_t ClipboardOwner(xcb_connection_t* connection, xcb_atom_t clipboard) {
  xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, clipboard), nullptr);
  if (reply == nullptr) return XCB_WINDOW_NONE;
  const xcb_window_t owner = reply->owner;
  std::free(reply);
  return owner;
}
#endif

// The keeper takes the clipboard with the text, but only while the
// program's window still owns it: a copy the user made in another program
// since then is never overwritten. The server is grabbed from the look at
// the owner to the take, so no other program's copy comes in between.
const QMimeData* TakeOverFromProgram(const QString& text) {
#ifdef VIMBO_HAVE_XCB
  const char* named = std::getenv(kOwnerVariable);
  xcb_connection_t* connection = X11Connection();
  if (named == nullptr || connection == nullptr) return nullptr;
  char* end = nullptr;
  const unsigned long program = std::strtoul(named, &end, 10);
  const xcb_atom_t clipboard = ClipboardAtom(connection);
  if (*named == '\0' || *end != '\0' || program == 0 || clipboard == XCB_ATOM_NONE) return nullptr;
  const QMimeData* mine = nullptr;
  xcb_grab_server(connection);
  if (ClipboardOwner(connection, clipboard) == program) mine = PutOnClipboard(text);
  xcb_ungrab_server(connection);
  xcb_flush(connection);
  return mine;
#else
  return PutOnClipboard(text);
#endif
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

}  // namespace

const QMimeData* PutOnClipboard(const QString& text) {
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

int RunClipboardKeeper(int& argc, char** argv) {
  // Out of the program's session and process group: the keeper outlives it.
  ::setsid();
  QFile input;
  if (!input.open(stdin, QIODevice::ReadOnly)) return 1;
  const QString text = QString::fromUtf8(input.readAll());
  input.close();

  QGuiApplication app(argc, argv);
  if (!IsX11()) return 1;
  WaitAtTheGate();
  const QMimeData* mine = TakeOverFromProgram(text);
  if (!ClipboardHolds(mine)) return 1;
  WhenClipboardLost(&app, mine, [] { QCoreApplication::quit(); });
  return app.exec();
}

bool StartedAsClipboardKeeper(int argc, char** argv) {
  const char* variable = std::getenv(kClipboardKeeperVariable);
  return argc == 2 && std::strcmp(argv[1], kClipboardKeeperArgument) == 0 && variable != nullptr &&
         std::strcmp(variable, "1") == 0;
}

void HandClipboardToKeeper(const QMimeData* mine, const QString& text, const QString& folder) {
  if (!IsX11()) return;
  // A copy made in another program just now may not have been seen yet.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (!ClipboardHolds(mine)) return;
  QString owner;
#ifdef VIMBO_HAVE_XCB
  if (xcb_connection_t* connection = X11Connection()) {
    owner = QString::number(ClipboardOwner(connection, ClipboardAtom(connection)));
  }
#endif

  QTemporaryFile file(folder + QStringLiteral("/clipboard-XXXXXX"));
  if (!file.open()) return;
  const QByteArray bytes = text.toUtf8();
  if (file.write(bytes) != bytes.size() || !file.flush()) return;

  QProcess keeper;
  keeper.setProgram(QCoreApplication::applicationFilePath());
  keeper.setArguments({QString::fromLatin1(kClipboardKeeperArgument)});
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kClipboardKeeperVariable), QStringLiteral("1"));
  environment.insert(QString::fromLatin1(kOwnerVariable), owner);
  keeper.setProcessEnvironment(environment);
  keeper.setWorkingDirectory(QStringLiteral("/"));
  keeper.setStandardInputFile(file.fileName());
  keeper.setStandardOutputFile(QProcess::nullDevice());
  keeper.setStandardErrorFile(QProcess::nullDevice());

  QEventLoop wait;
  WhenClipboardLost(&wait, mine, [&wait] { wait.quit(); });
  QTimer::singleShot(kTakeOverMs, &wait, &QEventLoop::quit);
  if (!keeper.startDetached()) return;
  // The temporary file goes when this returns: the keeper has read it by
  // the time it owns the clipboard.
  if (ClipboardHolds(mine)) wait.exec();
}

}  // namespace vimbo::qt
