// vimbo-color: the colour-code and image-tag helper on a Qt desktop.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "measure/parallel_measure.h"
#include "platform/posix/file_table.h"
#include "platform/qt/desktop/app_icon.h"
#include "platform/qt/desktop/clipboard_keeper.h"
#include "platform/qt/desktop/color_window.h"
#include "platform/qt/desktop/conversions.h"
#include "platform/qt/desktop/desktop_session.h"
#include "platform/qt/desktop/display_check.h"
#include "platform/qt/desktop/message_box.h"
#include "platform/qt/desktop/program_options.h"
#include "platform/qt/desktop/qt_platform.h"
#include "ui/frmColor.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// A termination request (kill, Ctrl+C, a closed terminal) unloads the window
// as its close box would, so the tray icon goes and the copied text stays.
void UnloadOnTermination(vimbo::frmColor& form, QObject* owner) {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [&form] {
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    form.Unload();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  vimbo::qt::ChooseQtPlatform();
  if (vimbo::qt::StartedAsClipboardKeeper(argc, argv)) {
    return vimbo::qt::RunClipboardKeeper();
  }

  if (const std::optional<int> status = vimbo::qt::AnswerInfoRequest(argc, argv, stdout))
    return *status;
  // Decided before Qt starts, which would abort without a display.
  if (const std::string missing = vimbo::qt::MissingDisplay(argc, argv); !missing.empty()) {
    std::fprintf(stderr, "%s\n", missing.c_str());
    return 1;
  }

  // The measuring workers open files without waiting for each other; their
  // number stays at most eight, as files stuck on a share that hangs keep
  // their threads for the program's life.
  vimbo::SetWorkerThreadStart(&vimbo::posix::UseOwnFileTable);
  QApplication app(argc, argv);
  vimbo::qt::EnterDesktopSession();
  vimbo::qt::InstallQtTranslation(app);
  // The window may be hidden while a message box closes: only the program's
  // own end quits it.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(vimbo::qt::AppIcon());
  vimbo::qt::InstallFontSubstitutions();

  vimbo::qt::QtPlatform platform(QApplication::arguments().mid(1));
  int status = 0;
  {
    vimbo::frmColor form(platform);
    vimbo::qt::ColorWindow window(form, platform);
    QObject termination;
    UnloadOnTermination(form, &termination);
    form.Form_Load();
    // A second copy ends here, before anything of it has shown.
    if (platform.Ended()) {
      std::fprintf(stderr, "vimbo-color: %s\n", qUtf8Printable(platform.EndedStartReason()));
      return 0;
    }
    window.Sync();
    status = QApplication::exec();
  }
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
  platform.KeepClipboard();
  return status;
}
