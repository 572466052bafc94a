#include "platform/qt/desktop/measured_delivery.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <utility>

namespace vimbo::qt {
namespace {

// A drop of a few hundred files on a local disk is measured in a few
// milliseconds: that long the window simply waits, without a busy cursor.
// Kept short: the wait adds to the handler's own time without answering the
// window manager.
constexpr std::chrono::milliseconds kQuickWait{10};

// The user's input that reaches a widget and may run a handler.
bool IsHeldInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The answer comes back to the window's thread as a queued call; the
// measuring's destructor waits for its answer call, so this object outlives
// every such call it makes.
MeasuredDelivery::MeasuredDelivery(MeasurePictureFn measure, Provide provide)
    : turns_(std::move(measure), std::move(provide), [this] {
        QMetaObject::invokeMethod(this, &MeasuredDelivery::Finish, Qt::QueuedConnection);
      }) {}

MeasuredDelivery::~MeasuredDelivery() { Cancel(); }

void MeasuredDelivery::Cancel() {
  turns_.Cancel();
  ShowBusy(false);
}

void MeasuredDelivery::Run(std::vector<Text> paths, std::function<void()> handler) {
  turns_.Run(std::move(paths), std::move(handler), kQuickWait);
  ShowBusy(turns_.Busy());
}

void MeasuredDelivery::RunInTurn(std::function<void()> task) { turns_.RunInTurn(std::move(task)); }

void MeasuredDelivery::Finish() {
  // A queued answer of a measuring already finished at once.
  if (!turns_.ReadyToFinish()) return;
  // The held input is replayed by the turns after the handler; a replay
  // that starts a new measuring leaves it busy again.
  turns_.Finish();
  ShowBusy(turns_.Busy());
}

void MeasuredDelivery::ShowBusy(bool busy) {
  if (busy == showsBusy_) return;
  showsBusy_ = busy;
  if (busy) {
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
  }
}

bool MeasuredDelivery::eventFilter(QObject* watched, QEvent* event) {
  if (!Busy() || !watched->isWidgetType() || !IsHeldInput(event->type())) return false;
  // Esc: the user waits no longer for the files still unanswered.
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    turns_.PassOver();
    return true;
  }
  // A close request taken up now would close the window unasked.
  if (event->type() == QEvent::Close) event->ignore();
  std::shared_ptr<QEvent> copy(event->clone());
  turns_.RunInTurn([target = QPointer<QObject>(watched), copy] {
    if (target) QCoreApplication::sendEvent(target, copy.get());
  });
  return true;
}

}  // namespace vimbo::qt
