#include "platform/qt/desktop/measured_delivery.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QWidget>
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

MeasuredDelivery::MeasuredDelivery(MeasurePictureFn measure, Provide provide)
    : measure_(std::move(measure)), provide_(std::move(provide)) {}

MeasuredDelivery::~MeasuredDelivery() { Cancel(); }

void MeasuredDelivery::Cancel() {
  if (measuring_) qApp->removeEventFilter(this);
  if (std::exchange(showsBusy_, false)) QApplication::restoreOverrideCursor();
  measuring_.reset();
  handler_ = nullptr;
  waiting_.clear();
}

void MeasuredDelivery::Run(std::vector<Text> paths, std::function<void()> handler) {
  if (Busy() || (!runningWaiting_ && !waiting_.empty())) {
    waiting_.push_back([this, paths = std::move(paths), handler = std::move(handler)]() mutable {
      Run(std::move(paths), std::move(handler));
    });
    return;
  }
  if (paths.empty()) {
    handler();
    return;
  }
  handler_ = std::move(handler);
  const unsigned threads = MeasuringThreads(paths.size());
  // The answer comes back to the window's thread as a queued call; the
  // measuring's destructor waits for onDone, so this object outlives it.
  measuring_ = std::make_unique<ParallelMeasure>(
      std::move(paths), measure_, limit_, threads,
      [this] { QMetaObject::invokeMethod(this, &MeasuredDelivery::Finish, Qt::QueuedConnection); });
  qApp->installEventFilter(this);
  if (measuring_->WaitFor(kQuickWait)) {
    Finish();
    return;
  }
  QApplication::setOverrideCursor(Qt::BusyCursor);
  showsBusy_ = true;
}

void MeasuredDelivery::RunInTurn(std::function<void()> task) {
  if (Busy() || (!runningWaiting_ && !waiting_.empty())) {
    waiting_.push_back(std::move(task));
  } else {
    task();
  }
}

void MeasuredDelivery::Finish() {
  // A queued answer of a measuring already finished at once.
  if (!measuring_ || !measuring_->Done()) return;
  const bool showedBusy = std::exchange(showsBusy_, false);
  qApp->removeEventFilter(this);
  const MeasuredPictures measured = measuring_->Results();
  measuring_.reset();
  std::function<void()> handler = std::move(handler_);
  handler_ = nullptr;
  provide_(&measured);
  handler();
  provide_(nullptr);
  if (showedBusy) QApplication::restoreOverrideCursor();
  RunWaiting();
}

void MeasuredDelivery::RunWaiting() {
  if (runningWaiting_) return;
  runningWaiting_ = true;
  // A replayed input may start a new measuring: what follows it waits again.
  while (!Busy() && !waiting_.empty()) {
    std::function<void()> next = std::move(waiting_.front());
    waiting_.pop_front();
    next();
  }
  runningWaiting_ = false;
}

bool MeasuredDelivery::eventFilter(QObject* watched, QEvent* event) {
  if (!Busy() || !watched->isWidgetType() || !IsHeldInput(event->type())) return false;
  // A close request taken up now would close the window unasked.
  if (event->type() == QEvent::Close) event->ignore();
  std::shared_ptr<QEvent> copy(event->clone());
  waiting_.push_back([target = QPointer<QObject>(watched), copy] {
    if (target) QCoreApplication::sendEvent(target, copy.get());
  });
  return true;
}

}  // namespace vimbo::qt
