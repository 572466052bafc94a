// The preview's cost per format: a 4000 by 3000 JPEG (baseline and
// progressive), GIF and BMP, made
// here, decoded into the window's preview (133 by 100 pixels) and decoded
// whole by the toolkit. Each decode runs in a process of its own, so the
// peak resident memory is that decode's; times are of the decode alone.
// Prints a table and asserts nothing.
//
//   vimbo-bench-preview [RUNS]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/qt/services/picture_loader.h"
#include "preview_pictures.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
const QSize kPreview(133, 100);

// A photograph's worth of detail: gradients, waves and noise.
int Channel(int x, int y, int c, unsigned& noise) {
  // The caller carries the state from call to call, so the same seed gives the same pictures on
  // every run. Unsigned overflow wraps by definition.
  noise = noise * 1103515245u + 12345u;
  const int wave = ((x * (c + 3) / 7 + y * (5 - c) / 9) % 64);
  // The comparisons act as 0 or 1 and pick one gradient per channel: red runs across, green down,
  // blue along the diagonal.
  const int value = (x * 255 / kWidth) * (c == 0) + (y * 255 / kHeight) * (c == 1) +
                    ((x + y) * 255 / (kWidth + kHeight)) * (c == 2);
  // The largest sum is 127 + 63 + 23 = 213, so the clamp only matters if the terms change. The
  // noise is taken from the higher bits because the low bits of such a generator repeat quickly.
  return std::clamp(value / 2 + wave + static_cast<int>((noise >> 16) % 24), 0, 255);
}

void MakePictures(const QString& dir) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  pictures::Picture indexed{kWidth, kHeight, {}, {}, {}};
  for (int i = 0; i < 256; ++i) {
    // The index is read as three bits red, three green and two blue, each spread over 0 to 255.
    // The packing in the pixel loop must use the same layout.
    indexed.palette.push_back(qRgb((i >> 5) * 255 / 7, ((i >> 2) & 7) * 255 / 7, (i & 3) * 85));
  }
  indexed.indices.resize(static_cast<std::size_t>(kWidth) * kHeight);
  unsigned noise = 1;
  for (int y = 0; y < kHeight; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      // Separate declarators run in order, so the noise advances red, green, blue. As arguments of
      // one call their order would be unspecified.
      const int r = Channel(x, y, 0, noise), g = Channel(x, y, 1, noise),
                b = Channel(x, y, 2, noise);
      row[x] = qRgb(r, g, b);
      // For example, 213, 100, 130 packs to 192 + 12 + 2 = 206, whose palette colour is 218, 109,
      // 170.
      indexed.indices[static_cast<std::size_t>(y) * kWidth + x] =
          static_cast<std::uint8_t>((r >> 5) << 5 | (g >> 5) << 2 | (b >> 6));
    }
  }
  QImageWriter jpeg(dir + "/photo.jpg", "jpeg");
  jpeg.setQuality(90);
  jpeg.write(image);
  QImageWriter progressive(dir + "/progressive.jpg", "jpeg");
  progressive.setQuality(90);
  // Same pixels and quality as the baseline file, so the two JPEGs differ in scan layout.
  progressive.setProgressiveScanWrite(true);
  progressive.write(image);
  QImageWriter(dir + "/photo.bmp", "bmp").write(image);
  QFile gif(dir + "/photo.gif");
  if (gif.open(QIODevice::WriteOnly)) {
    gif.write(pictures::Gif(indexed, kWidth, kHeight, 0, {pictures::GifFrame{}}));
  }
}

// In the child: one decode, its time in milliseconds on standard output.
int Child(const char* mode, const QString& path) {
  // Plugins loaded before the clock starts, as in a running program.
  QImageReader::imageFormat(path);
  QElapsedTimer timer;
  timer.start();
  QImage image;
  // The mode "none" matches neither branch, so such a child reads just the header and shows the
  // memory used without a decode.
  if (std::string(mode) == "preview") {
    image = vimbo::qt::DecodePreview(path, kPreview);
  } else if (std::string(mode) == "full") {
    image = QImageReader(path).read();
  }
  // Taken before the checks and the printing, so neither is timed.
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  // A null image means a failed decode, except in "none"; the exit status tells RunChild.
  if (image.isNull() && std::string(mode) != "none") return 1;
  std::printf("%.3f\n", ms);
  return 0;
}

struct Run {
  double ms = 0;
  double peakMiB = 0;
};

// Runs this program as a child for one decode; its peak resident memory
// comes from the kernel's count.
bool RunChild(const char* self, const char* mode, const QString& path, Run& run) {
  int out[2];
  if (pipe(out) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  const QByteArray file = path.toLocal8Bit();
  if (pid == 0) {
    // The child's printf now writes into the pipe. The original descriptors are then spare and are
    // closed before the exec.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // These arguments give the new process an argc of 4, which is what main tests for before it
    // calls Child.
    execl(self, self, "--child", mode, file.constData(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the exit handlers and stream buffers copied from
    // the parent, and 127 makes RunChild report failure.
    _exit(127);
  }
  // The parent must drop its own write end, or the read loop would never see end of file.
  close(out[1]);
  std::string text;
  char buffer[64];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, std::size_t(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this one child, not a maximum over all earlier ones. A child ended by
  // a signal counts as failed too.
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return false;
  }
  run.ms = std::atof(text.c_str());
  // Linux counts ru_maxrss in KiB, so 51200 becomes 50 MiB.
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return true;
}

// Taken by value, so sorting leaves the caller's order alone. With an even count the upper middle
// value is given: 1, 2, 3, 4 yields 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

struct Figures {
  double ms, peakMiB;
};

// Runs go one after another, so they don't compete with each other. One failed run discards the
// whole set and gives zeros, which the table shows as 0.0.
Figures Measure(const char* self, const char* mode, const QString& path, int runs) {
  std::vector<double> ms, peak;
  for (int i = 0; i < runs; ++i) {
    Run run;
    if (!RunChild(self, mode, path, run)) {
      std::fprintf(stderr, "%s %s failed\n", mode, qPrintable(path));
      return {0, 0};
    }
    ms.push_back(run.ms);
    peak.push_back(run.peakMiB);
  }
  return {Median(ms), Median(peak)};
}

}  // namespace

int main(int argc, char** argv) {
  // Created before the branch, so a child also has its application object when Qt loads image
  // plugins.
  QCoreApplication app(argc, argv);
  if (argc == 4 && std::string(argv[1]) == "--child") {
    return Child(argv[2], QString::fromLocal8Bit(argv[3]));
  }
  // Text that is no number reads as 0 and is raised to 1, so Measure has at least one run.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // The directory is deleted with this object, so it has to live until the last child has read its
  // picture.
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  std::printf("Making a %dx%d JPEG, GIF and BMP...\n", kWidth, kHeight);
  std::fflush(stdout);
  MakePictures(dir.path());

  // On Linux this link names the running program, whatever argv[0] or the working directory is.
  // The child resolves it after the fork, when it is still the same program.
  const char* self = "/proc/self/exe";
  std::printf(
      "\nPreview (%dx%d) against a full decode, one process per decode, medians of %d runs;\n"
      "peak resident memory of the whole process (the base is a process that only reads the\n"
      "header).\n\n",
      kPreview.width(), kPreview.height(), runs);
  std::printf(
      "| format | file | preview ms | full ms | time ratio | preview peak MiB | "
      "full peak MiB | base MiB | memory ratio |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  const struct {
    const char* name;
    const char* file;
  } formats[] = {{"JPEG", "photo.jpg"},
                 {"JPEG progressive", "progressive.jpg"},
                 {"GIF", "photo.gif"},
                 {"BMP", "photo.bmp"}};
  for (const auto& f : formats) {
    const QString path = dir.filePath(f.file);
    const Figures preview = Measure(self, "preview", path, runs);
    const Figures full = Measure(self, "full", path, runs);
    const Figures base = Measure(self, "none", path, runs);
    // Ratios are preview over full, so 50 ms against 200 ms prints 0.25 and lower favours the
    // preview. A full figure of zero prints 0 instead of dividing. File sizes are in units of
    // 1,000,000 bytes, unlike the MiB columns.
    std::printf("| %s | %.1f MB | %.1f | %.1f | %.2f | %.1f | %.1f | %.1f | %.2f |\n", f.name,
                static_cast<double>(QFileInfo(path).size()) / 1e6, preview.ms, full.ms,
                full.ms > 0 ? preview.ms / full.ms : 0, preview.peakMiB, full.peakMiB, base.peakMiB,
                full.peakMiB > 0 ? preview.peakMiB / full.peakMiB : 0);
    // Each row appears as soon as its format is done, even when the output is redirected.
    std::fflush(stdout);
  }
  return 0;
}
