#include "platform/qt/desktop/preview_worker.h"

#include <QMetaObject>
#include <chrono>
#include <optional>

#include "platform/qt/services/picture_loader.h"

namespace vimbo::qt {

PreviewWorker::PreviewWorker(QObject* parent) : PreviewWorker(DecodePreview, parent) {}

// The picture comes back to the window's thread as a queued call, which is
// dropped with the worker if it goes first.
PreviewWorker::PreviewWorker(Decoder decode, QObject* parent)
    : QObject(parent), decode_(std::move(decode)), latest_([this] {
        QMetaObject::invokeMethod(
            this, [this] { Deliver(); }, Qt::QueuedConnection);
      }) {}

// A decode that ends soon is let finish before the program tears down what
// it uses; one stuck on a hung file is left behind.
PreviewWorker::~PreviewWorker() { latest_.Stop(std::chrono::seconds(2)); }

void PreviewWorker::Show(const QString& path, QSize size) {
  latest_.Start([decode = decode_, path, size] { return decode(path, size); });
}

void PreviewWorker::Clear() { latest_.Clear(); }

void PreviewWorker::Deliver() {
  if (std::optional<QImage> picture = latest_.Take()) emit Decoded(*picture);
}

}  // namespace vimbo::qt
