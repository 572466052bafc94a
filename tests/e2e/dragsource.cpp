// A drag source for the end-to-end checks, standing in for a file manager.
// A left press on its window starts a drag of the given files (a
// text/uri-list), of remote addresses or of plain text. It prints "pressed"
// when the press arrives, "status N" whenever the target under the pointer
// answers the drag with another action (so the target saw the drag), and
// "result N" with the drop action the target chose once the drag ends. It runs on until it is
// ended: the target may still fetch the dragged data after the source has seen the drag end.
//
//   vimbo-e2e-dragsource [--move-link] [--text TEXT] [--url URL]... [--list LISTFILE]
//                        [FILE]...
//
// --list adds the files named in LISTFILE, one a line (more than a command
// line holds).
// --move-link offers only the move and link actions, as a source that does
// not allow copying.
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

struct Source {
  bool moveLinkOnly = false;
  bool hasText = false;
  QString text;
  QList<QUrl> urls;
};

// The dragged data with the file list's bytes made before the drag starts,
// as a file manager holds the names of its selection: the toolkit would
// otherwise encode every address when the target asks, inside the time the
// drop is measured by.
class PreparedData : public QMimeData {
 public:
  explicit PreparedData(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) uriList_ += url.toEncoded() + "\r\n";
  }
  QStringList formats() const override {
    QStringList all = QMimeData::formats();
    if (!uriList_.isEmpty()) all.prepend(kUriList);
    return all;
  }
  bool hasFormat(const QString& type) const override {
    return (type == kUriList && !uriList_.isEmpty()) || QMimeData::hasFormat(type);
  }

 protected:
  QVariant retrieveData(const QString& type, QMetaType want) const override {
    if (type == kUriList && !uriList_.isEmpty()) return uriList_;
    return QMimeData::retrieveData(type, want);
  }

 private:
  inline static const QString kUriList = QStringLiteral("text/uri-list");
  QByteArray uriList_;
};

class SourceWindow : public QWidget {
 public:
  explicit SourceWindow(Source source) : source_(std::move(source)) {
    setWindowTitle(QStringLiteral("vimbo-e2e drag source"));
    setFixedSize(120, 80);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0, 160, 160));
    setPalette(p);
    setAutoFillBackground(true);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || started_) return;
    started_ = true;
    std::printf("pressed\n");
    std::fflush(stdout);
    auto* data = new PreparedData(source_.urls);
    if (source_.hasText) data->setText(source_.text);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    QObject::connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
      std::printf("status %d\n", static_cast<int>(action));
      std::fflush(stdout);
    });
    const Qt::DropAction result =
        source_.moveLinkOnly
            ? drag->exec(Qt::MoveAction | Qt::LinkAction, Qt::MoveAction)
            : drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    std::printf("result %d\n", static_cast<int>(result));
    std::fflush(stdout);
  }

 private:
  Source source_;
  bool started_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Source source;
  const QStringList args = QApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--move-link")) {
      source.moveLinkOnly = true;
    } else if (a == QLatin1String("--text") && i + 1 < args.size()) {
      source.hasText = true;
      source.text = args[++i];
    } else if (a == QLatin1String("--list") && i + 1 < args.size()) {
      QFile list(args[++i]);
      if (!list.open(QIODevice::ReadOnly)) return 2;
      for (const QByteArray& line : list.readAll().split('\n')) {
        if (!line.isEmpty()) source.urls.append(QUrl::fromLocalFile(QFile::decodeName(line)));
      }
    } else if (a == QLatin1String("--url") && i + 1 < args.size()) {
      source.urls.append(QUrl(args[++i]));
    } else {
      source.urls.append(QUrl::fromLocalFile(a));
    }
  }
  SourceWindow window(source);
  window.show();
  return QApplication::exec();
}
