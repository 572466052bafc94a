// Decode timer for the preview figures: decodes one picture with
// QImageReader, either at its own size or scaled to a given size (libjpeg
// then decodes at a fraction of the size), and prints the time per decode
// and the process's peak resident memory.
//
//   vimbo-bench-decode FILE [WIDTH HEIGHT]
//
// Run one process per mode: the peak resident memory covers one mode only.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Peak and current resident memory in KiB, from /proc/self/status.
long StatusKiB(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray prefix = QByteArray(key) + ':';
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ')[0].toLong();
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s FILE [WIDTH HEIGHT]\n", argv[0]);
    return 2;
  }
  const QString file = QString::fromLocal8Bit(argv[1]);
  const bool scaled = argc == 4;
  const QSize target = scaled ? QSize(std::atoi(argv[2]), std::atoi(argv[3])) : QSize();
  const long baseHwm = StatusKiB("VmHWM");

  constexpr int kRuns = 7;
  std::vector<double> ms;
  QSize got;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer timer;
    timer.start();
    QImageReader reader(file);
    if (scaled) reader.setScaledSize(target);
    const QImage image = reader.read();
    ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    if (image.isNull()) {
      std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(reader.errorString()));
      return 1;
    }
    got = image.size();
  }
  const double first = ms.front();
  std::sort(ms.begin(), ms.end());
  std::printf(
      "%s decode to %dx%d: first %.1f ms, median %.1f ms of %d; peak RSS %.1f MiB (%.1f MiB before "
      "decoding)\n",
      scaled ? "scaled" : "full", got.width(), got.height(), first, ms[kRuns / 2], kRuns,
      static_cast<double>(StatusKiB("VmHWM")) / 1024.0, static_cast<double>(baseHwm) / 1024.0);
  return 0;
}
