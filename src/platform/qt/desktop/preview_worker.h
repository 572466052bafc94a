// Preview pictures decoded off the window's thread, so a slow or hung file
// never stops the window from answering. Every request supersedes the one
// before it: a decode that ends after a newer request is thrown away, and
// the same path and size are decoded again at every request (the file may
// have changed).
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>

#include "measure/latest_result.h"

namespace vimbo::qt {

class PreviewWorker : public QObject {
  Q_OBJECT

 public:
  using Decoder = std::function<QImage(const QString& path, QSize size)>;

  // Decodes with DecodePreview unless told otherwise.
  explicit PreviewWorker(QObject* parent = nullptr);
  PreviewWorker(Decoder decode, QObject* parent);
  // Waits a little for decodes still running, never for a hung file.
  ~PreviewWorker() override;

  // Starts decoding the picture at the size; the result arrives through
  // Decoded, unless a later Show or Clear comes first.
  void Show(const QString& path, QSize size);
  // Nothing in flight is shown any more.
  void Clear();

 signals:
  // The picture of the latest request, on the window's thread (a null
  // image for a file that could not be decoded).
  void Decoded(const QImage& picture);

 private:
  void Deliver();

  Decoder decode_;
  LatestResult<QImage> latest_;
};

}  // namespace vimbo::qt
