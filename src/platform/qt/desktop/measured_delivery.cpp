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
MeasuredDelivery::MeasuredDelivery(MeasurePictureFn measure)
    : first_(std::move(measure), [this] {
        QMetaObject::invokeMethod(this, &MeasuredDelivery::Finish, Qt::QueuedConnection);
      }) {}

MeasuredDelivery::~MeasuredDelivery() { Cancel(); }

void MeasuredDelivery::Cancel() {
  first_.Turns().Cancel();
  ShowBusy(false);
}

void MeasuredDelivery::Run(std::vector<Text> paths, std::function<void()> handler) {
  first_.Run(std::move(paths), std::move(handler));
  ShowBusy(first_.Turns().Busy());
}

void MeasuredDelivery::RunInTurn(std::function<void()> task) {
  first_.Turns().RunInTurn(std::move(task));
}

void MeasuredDelivery::Finish() {
  // A queued answer of a measuring already finished at once.
  if (!first_.Turns().ReadyToFinish()) return;
  // The held input is replayed by the turns after the handler; a replay
  // that starts a new measuring leaves it busy again.
  first_.Turns().Finish();
  ShowBusy(first_.Turns().Busy());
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
    first_.Turns().PassOver();
    return true;
  }
  // A close request taken up now would close the window unasked.
  if (event->type() == QEvent::Close) event->ignore();
  std::shared_ptr<QEvent> copy(event->clone());
  first_.Turns().RunInTurn([target = QPointer<QObject>(watched), copy] {
    if (target) QCoreApplication::sendEvent(target, copy.get());
  });
  return true;
}

}  // namespace vimbo::qt
