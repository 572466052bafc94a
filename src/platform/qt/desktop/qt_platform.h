// The platform on a Qt desktop: settings in the user's INI file, the system
// clipboard, pictures through QImageReader, message boxes, the pop-up menu,
// the tray icon, single-instance handling and the shell hand-off through
// QDesktopServices.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "measure/parallel_measure.h"
#include "platform/platform.h"
#include "platform/posix/settings_store.h"
#include "platform/qt/desktop/measured_delivery.h"
#include "platform/qt/desktop/single_instance.h"

class QMimeData;
class QSystemTrayIcon;
class QWidget;

namespace vimbo::qt {

// Results of ShellOpen, as the shell gives them.
constexpr std::intptr_t kShellOpened = 33;
constexpr std::intptr_t kShellFileNotFound = 2;
constexpr std::intptr_t kShellNoAssociation = 31;

class QtPlatform : public QObject, public Platform {
  Q_OBJECT

 public:
  // What the platform needs from whatever shows the window.
  class View {
   public:
    virtual Text WindowCaption() const = 0;
    // Shows the window (also when hidden), raises and activates it.
    virtual void BringToFront() = 0;
    // The parent for message boxes: the window while it is shown.
    virtual QWidget* DialogParent() = 0;
    // The window was unloaded: nothing of it shows any more.
    virtual void TakeDown() = 0;
    // A message changed the model behind the window: show it again.
    virtual void Refresh() = 0;

   protected:
    ~View() = default;
  };

  // arguments: the program's arguments, without the program's name.
  explicit QtPlatform(QStringList arguments);
  ~QtPlatform() override;

  void SetView(View* view) { view_ = view; }

  // Whether the program was ended (or its only window unloaded).
  bool Ended() const { return ended_; }
  // The tray icons the program has put in, for the tests.
  std::size_t TrayIcons() const { return trayIcons_.size(); }

  // Why the program ended before its window showed (a second copy), as a
  // line for standard error.
  QString EndedStartReason() const;

  // At exit: keeps the last copied text on the clipboard after the program
  // has ended (see clipboard_keeper.h).
  void KeepClipboard();

  // Runs the handlers that measure pictures once their files are measured.
  MeasuredDelivery& Delivery() { return *delivery_; }
  // The measuring call behind LoadPictureFile (a test may put a slow one).
  void SetMeasure(MeasurePictureFn measure);

  // Delivers a message to a window through its current window procedure.
  LResult SendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                      std::intptr_t lParam);

  Text ReadSetting(const Text& key, const Text& defaultText) override;
  void WriteSetting(const Text& key, const Text& text) override;
  void ClearClipboard() override;
  void SetClipboardText(const Text& text) override;
  std::optional<PictureSize> LoadPictureFile(const Text& path) override;
  int ShowMessage(const Text& text, int style) override;
  bool ActivateWindowByTitle(const Text& title) override;
  bool PreviousInstanceRunning() override;
  Text CommandLineText() override;
  std::intptr_t ShellOpen(WindowHandle owner, const Text& target) override;
  bool Shell_NotifyIconA(std::uint32_t message, const NotifyIconData& data) override;
  WndProcFn SetWindowLongA(WindowHandle window, std::int32_t index, WndProcFn newProc) override;
  LResult CallWindowProcA(WndProcFn previous, WindowHandle window, std::uint32_t message,
                          std::uintptr_t wParam, std::intptr_t lParam) override;
  WindowHandle CreateWindowHandle() override;
  IconHandle WindowIcon() override;
  const MenuItem* PopupMenu(const MenuItem& menu) override;
  void UnloadWindow(WindowHandle window) override;
  void EndProgram() override;

  // The procedure of a window before any other is installed: it handles
  // nothing and gives 0.
  static LResult DefaultWindowProc(WindowHandle window, std::uint32_t message,
                                   std::uintptr_t wParam, std::intptr_t lParam);

 private:
  struct TrayIcon {
    WindowHandle window = 0;
    std::uint32_t id = 0;
    std::unique_ptr<QSystemTrayIcon> icon;
  };

  bool ActivateOwnWindow(const QString& title);
  void RemoveTrayIcons(WindowHandle window);

  QStringList arguments_;
  posix::SettingsStore settings_;
  SingleInstance instance_;
  View* view_ = nullptr;
  bool ended_ = false;
  bool askedRunningCopy_ = false;
  bool runningCopyActivated_ = false;
  // The data of the last copy, while nothing else has been put since.
  const QMimeData* copied_ = nullptr;
  QString lastCopied_;
  WindowHandle nextWindow_ = 1;
  std::set<WindowHandle> windows_;
  std::map<WindowHandle, WndProcFn> procedures_;
  std::vector<TrayIcon> trayIcons_;
  std::unique_ptr<MeasuredDelivery> delivery_;
};

}  // namespace vimbo::qt
