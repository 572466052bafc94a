#include "platform/qt/desktop/preview_worker.h"

#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/qt/services/picture_loader.h"

namespace vimbo::qt {

// What the decoding threads share with the worker; it outlives the worker
// while a thread still runs.
struct PreviewWorker::Shared {
  std::atomic<quint64> latest{0};
  std::mutex mutex;
  std::condition_variable finished;
  PreviewWorker* receiver = nullptr;  // null once the worker is gone
  int running = 0;
};

PreviewWorker::PreviewWorker(QObject* parent) : PreviewWorker(DecodePreview, parent) {}

PreviewWorker::PreviewWorker(Decoder decode, QObject* parent)
    : QObject(parent), decode_(std::move(decode)), shared_(std::make_shared<Shared>()) {
  shared_->receiver = this;
}

PreviewWorker::~PreviewWorker() {
  std::unique_lock lock(shared_->mutex);
  shared_->receiver = nullptr;
  shared_->latest = 0;
  // A decode that ends soon is let finish before the program tears down
  // what it uses; one stuck on a hung file is left behind.
  shared_->finished.wait_for(lock, std::chrono::seconds(2),
                             [this] { return shared_->running == 0; });
}

void PreviewWorker::Show(const QString& path, QSize size) {
  const quint64 request = ++shared_->latest;
  {
    const std::lock_guard lock(shared_->mutex);
    ++shared_->running;
  }
  // A thread of its own for each request: a decode stuck on a hung file
  // holds up no later one.
  std::thread([shared = shared_, decode = decode_, path, size, request] {
    QImage picture;
    if (shared->latest == request) picture = decode(path, size);
    const std::lock_guard lock(shared->mutex);
    if (shared->receiver != nullptr && shared->latest == request) {
      PreviewWorker* receiver = shared->receiver;
      QMetaObject::invokeMethod(
          receiver, [receiver, request, picture] { receiver->Deliver(request, picture); },
          Qt::QueuedConnection);
    }
    --shared->running;
    shared->finished.notify_all();
  }).detach();
}

void PreviewWorker::Clear() { ++shared_->latest; }

void PreviewWorker::Deliver(quint64 request, const QImage& picture) {
  if (request == shared_->latest) emit Decoded(picture);
}

}  // namespace vimbo::qt
