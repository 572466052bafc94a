/*
 * Answers the window-style calls of the program's model with Qt objects, using plain numbers as
 * window handles. A tray click becomes a message that SendMessage gives to the procedure stored
 * for its window, after which the view redraws. Tray icons and messages are accepted only for
 * handles in the set of live windows, so CreateWindowHandle comes first and UnloadWindow cuts both
 * off. Messages that arrive while pictures are measured wait their turn in the delivery object.
 * Unloading the last window ends the program.
 */
#include "platform/qt/desktop/qt_platform.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QWindow>
#include <algorithm>
#include <cstring>

#include "platform/qt/desktop/app_icon.h"
#include "platform/qt/desktop/clipboard_keeper.h"
#include "platform/qt/desktop/conversions.h"
#include "platform/qt/desktop/message_box.h"
#include "platform/qt/desktop/popup_menu.h"
#include "platform/qt/services/picture_loader.h"
#include "platform/qt/services/qt_text.h"

namespace vimbo::qt {
namespace {

// Tray icons do not look at this handle: NIF_ICON alone makes them take AppIcon().
constexpr IconHandle kProgramIcon = 1;

// Mouse messages on the tray icon, as the callback message's lParam.
constexpr std::intptr_t kLeftButtonDoubleClick = 515;
constexpr std::intptr_t kMiddleButtonDown = 519;

// A reason without a matching mouse message gives 0, which the tray handler takes as nothing to
// send.
std::intptr_t TrayMouseMessage(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return WM_LBUTTONDOWN;
    case QSystemTrayIcon::Context:
      return WM_RBUTTONDOWN;
    case QSystemTrayIcon::DoubleClick:
      return kLeftButtonDoubleClick;
    case QSystemTrayIcon::MiddleClick:
      return kMiddleButtonDown;
    default:
      return 0;
  }
}

}  // namespace

// The activation handler is only stored here. It runs when another copy's request arrives, by when
// view_, declared after instance_, has been initialised.
QtPlatform::QtPlatform(QStringList arguments)
    : arguments_(std::move(arguments)),
      instance_([this](const QString& title) { return ActivateOwnWindow(title); }),
      delivery_(std::make_unique<MeasuredDelivery>(&posix::LoadPicture)) {}

// Defined here because destroying the tray icons needs the complete QSystemTrayIcon type, which
// the header only declares.
QtPlatform::~QtPlatform() = default;

LResult QtPlatform::DefaultWindowProc(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {
  return 0;
}

// ---- Settings and clipboard ------------------------------------------------

Text QtPlatform::ReadSetting(const Text& key, const Text& defaultText) {
  return settings_.Read(key, defaultText);
}

void QtPlatform::WriteSetting(const Text& key, const Text& text) { settings_.Write(key, text); }

void QtPlatform::ClearClipboard() {
  // With no data remembered, KeepClipboard returns at once and does not hand over the text copied
  // earlier.
  copied_ = nullptr;
  QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void QtPlatform::SetClipboardText(const Text& text) {
  lastCopied_ = ToQString(text);
  copied_ = PutOnClipboard(lastCopied_);
}

void QtPlatform::KeepClipboard() {
  if (copied_ == nullptr) return;
  // RuntimeFolder is empty when no candidate folder is both private and short enough for the
  // socket path; the keeper is then given the temporary folder.
  QString folder = SingleInstance::RuntimeFolder();
  if (folder.isEmpty()) folder = QDir::tempPath();
  HandClipboardToKeeper(copied_, lastCopied_, folder);
}

// ---- Pictures and messages ---------------------------------------------------

std::optional<PictureSize> QtPlatform::LoadPictureFile(const Text& path) {
  return delivery_->LoadPicture(path);
}

void QtPlatform::SetMeasure(MeasurePictureFn measure) { delivery_->SetMeasure(std::move(measure)); }

int QtPlatform::ShowMessage(const Text& text, int style) {
  QMessageBox box(view_ ? view_->DialogParent() : nullptr);
  SetUpMessageBox(box, text, style);
  // exec runs an event loop of its own, so queued tray messages and requests from other copies are
  // still handled while the box is open.
  box.exec();
  return MessageBoxAnswer(box, style);
}

// ---- Start-up and shell ------------------------------------------------------

bool QtPlatform::ActivateOwnWindow(const QString& title) {
  // The caption must match exactly. When another copy asked, false is sent back to it as "0".
  if (view_ == nullptr || ended_ || ToQString(view_->WindowCaption()) != title) return false;
  view_->BringToFront();
  return true;
}

// AskToActivate fails unless PreviousInstanceRunning has found another copy first. The attempt is
// recorded even when it fails, so that EndedStartReason can tell the two outcomes apart.
bool QtPlatform::ActivateWindowByTitle(const Text& title) {
  const QString wanted = ToQString(title);
  if (ActivateOwnWindow(wanted)) return true;
  askedRunningCopy_ = true;
  runningCopyActivated_ = instance_.AskToActivate(wanted);
  return runningCopyActivated_;
}

QString QtPlatform::EndedStartReason() const {
  // Tested first, since a copy facing a silent holder may also have tried to activate it, and the
  // next branch would then hide the real reason.
  if (instance_.HolderSilent()) {
    return QStringLiteral("another copy holds the lock but does not answer; this copy ends");
  }
  if (askedRunningCopy_) {
    return runningCopyActivated_
               ? QStringLiteral("another copy is running and shows its window; this copy ends")
               : QStringLiteral(
                     "another copy is running but could not show its window; this "
                     "copy ends");
  }
  return QStringLiteral("the window was unloaded while the program started; it ends");
}

bool QtPlatform::PreviousInstanceRunning() { return instance_.AnotherCopyRunning(); }

// Joined with single spaces and no quotes: the arguments "a b" and "c" give "a b c".
Text QtPlatform::CommandLineText() { return FromQString(arguments_.join(u' ')); }

std::intptr_t QtPlatform::ShellOpen(WindowHandle, const Text& target) {
  // As on Windows, only addresses and existing regular files are handed
  // over: a folder named like a document would open a file manager.
  if (!IsShellAddress(target) && !QFileInfo(ToQString(target)).isFile()) {
    return kShellFileNotFound;
  }
  const QUrl url = ShellTargetUrl(ToQString(target));
  if (!url.isValid()) return kShellFileNotFound;
  // Any refusal by openUrl is reported as 31. Success is 33 because ShellExecute's failures go up
  // to 32.
  return QDesktopServices::openUrl(url) ? kShellOpened : kShellNoAssociation;
}

// ---- Tray icon and window procedures ----------------------------------------

bool QtPlatform::Shell_NotifyIconA(std::uint32_t message, const NotifyIconData& data) {
  // The size is checked before any other field is read. An icon is known by window and id
  // together, so two windows may use the same id.
  if (data.cbSize < sizeof(NotifyIconData) || windows_.count(data.hWnd) == 0) return false;
  auto found = std::find_if(trayIcons_.begin(), trayIcons_.end(), [&](const TrayIcon& t) {
    return t.window == data.hWnd && t.id == data.uID;
  });
  if (message == NIM_DELETE) {
    if (found == trayIcons_.end()) return false;
    found->icon->hide();
    trayIcons_.erase(found);
    return true;
  }
  // Only adding is left here: a second add of the same pair fails, as does any other message.
  if (message != NIM_ADD || found != trayIcons_.end()) return false;

  TrayIcon tray{data.hWnd, data.uID, std::make_unique<QSystemTrayIcon>()};
  if (data.uFlags & NIF_ICON) tray.icon->setIcon(AppIcon());
  if (data.uFlags & NIF_TIP) {
    // The tip may fill its array without a closing NUL, so the length is bounded by the array.
    tray.icon->setToolTip(
        QString::fromUtf8(data.szTip, qsizetype(strnlen(data.szTip, sizeof data.szTip))));
  }
  if (data.uFlags & NIF_MESSAGE) {
    // Copied out because data belongs to the caller and may be gone when a click comes.
    const WindowHandle window = data.hWnd;
    const std::uint32_t callback = data.uCallbackMessage;
    const std::uint32_t id = data.uID;
    // Presses reach the window procedure from the event loop, outside the
    // icon's own signal, so the procedure may remove the icon.
    connect(tray.icon.get(), &QSystemTrayIcon::activated, this,
            [this, window, callback, id](QSystemTrayIcon::ActivationReason reason) {
              // The id travels as wParam and the mouse message as lParam: a middle click on icon 1
              // sends the callback message with 1 and 519.
              const std::intptr_t mouse = TrayMouseMessage(reason);
              if (mouse == 0) return;
              QMetaObject::invokeMethod(
                  this,
                  [this, window, callback, id, mouse] { SendMessage(window, callback, id, mouse); },
                  Qt::QueuedConnection);
            });
  }
  tray.icon->show();
  // Moving the entry moves only the pointer; the connected icon object stays where it is.
  trayIcons_.push_back(std::move(tray));
  return true;
}

void QtPlatform::RemoveTrayIcons(WindowHandle window) {
  for (auto it = trayIcons_.begin(); it != trayIcons_.end();) {
    if (it->window == window) {
      it->icon->hide();
      // erase gives the entry after the removed one, so the iterator is not advanced as well.
      it = trayIcons_.erase(it);
    } else {
      ++it;
    }
  }
}

WndProcFn QtPlatform::SetWindowLongA(WindowHandle window, std::int32_t index, WndProcFn newProc) {
  auto it = procedures_.find(window);
  // Refusing a null procedure keeps every stored one callable, which SendMessage relies on.
  if (index != GWL_WNDPROC || it == procedures_.end() || newProc == nullptr) return nullptr;
  WndProcFn previous = it->second;
  it->second = newProc;
  return previous;
}

LResult QtPlatform::CallWindowProcA(WndProcFn previous, WindowHandle window, std::uint32_t message,
                                    std::uintptr_t wParam, std::intptr_t lParam) {
  // A null previous procedure gives 0, as DefaultWindowProc does.
  return previous ? previous(window, message, wParam, lParam) : 0;
}

LResult QtPlatform::SendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
  // A tray press while a drop is measured runs its handler after the drop's.
  if (delivery_->Busy()) {
    // The caller gets 0 before the procedure has run. The window is looked up again in its turn,
    // so a message for one unloaded meanwhile is dropped.
    delivery_->RunInTurn([=, this] { SendMessage(window, message, wParam, lParam); });
    return 0;
  }
  auto it = procedures_.find(window);
  // UnloadWindow leaves the procedure entry behind, so windows_ decides whether the window still
  // lives.
  if (it == procedures_.end() || windows_.count(window) == 0) return 0;
  const LResult result = it->second(window, message, wParam, lParam);
  if (view_) view_->Refresh();
  return result;
}

// ---- Forms runtime -----------------------------------------------------------

WindowHandle QtPlatform::CreateWindowHandle() {
  // Numbers start at 1 and are not reused, so a late message cannot reach a newer window.
  const WindowHandle window = nextWindow_++;
  windows_.insert(window);
  procedures_[window] = &DefaultWindowProc;
  return window;
}

IconHandle QtPlatform::WindowIcon() { return kProgramIcon; }

const MenuItem* QtPlatform::PopupMenu(const MenuItem& menu) {
  QMenu popup;
  MenuActions actions;
  FillMenu(popup, menu, actions);
  // The menu belongs to the window it was asked over. Without this, on
  // Wayland a window that the press has only just activated gets its menu
  // as a window of its own, placed anywhere on the screen.
  if (QWidget* over = view_ ? view_->DialogParent() : nullptr) {
    // Asking for winId creates the native window; before that windowHandle() would be null.
    popup.winId();
    popup.windowHandle()->setTransientParent(over->window()->windowHandle());
  }
  // A menu dismissed without a choice gives a null action, which ends as a null item.
  const QAction* chosen = popup.exec(QCursor::pos());
  auto it = actions.find(chosen);
  return it == actions.end() ? nullptr : it->second;
}

void QtPlatform::UnloadWindow(WindowHandle window) {
  // Erasing first makes a second unload do nothing and stops messages to the window before its
  // icons and view go.
  if (windows_.erase(window) == 0) return;
  RemoveTrayIcons(window);
  if (view_) view_->TakeDown();
  // The program ends with its only window.
  if (windows_.empty()) EndProgram();
}

void QtPlatform::EndProgram() {
  // exit has no effect before exec has started, so main reads this flag after Form_Load to end a
  // start that was called off.
  ended_ = true;
  QCoreApplication::exit(0);
}

}  // namespace vimbo::qt
