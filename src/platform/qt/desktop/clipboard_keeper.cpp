#include "platform/qt/desktop/clipboard_keeper.h"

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
#include <cstdlib>
#include <cstring>

namespace vimbo {
namespace {

constexpr int kTakeOverMs = 3000;
constexpr int kRecheckMs = 100;
constexpr int kPollMs = 2000;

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
  const QMimeData* mine = PutOnClipboard(text);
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
  if (!IsX11() || !ClipboardHolds(mine)) return;

  QTemporaryFile file(folder + QStringLiteral("/clipboard-XXXXXX"));
  if (!file.open()) return;
  const QByteArray bytes = text.toUtf8();
  if (file.write(bytes) != bytes.size() || !file.flush()) return;

  QProcess keeper;
  keeper.setProgram(QCoreApplication::applicationFilePath());
  keeper.setArguments({QString::fromLatin1(kClipboardKeeperArgument)});
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kClipboardKeeperVariable), QStringLiteral("1"));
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

}  // namespace vimbo
