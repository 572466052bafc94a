// QImageReader::size() per file, for the measuring figures: what Qt's own
// readers need to tell a picture's size. Prints "NAME WIDTH HEIGHT" per file
// in one write at the end.
//
//   vimbo-bench-qt-size FILE...     or     vimbo-bench-qt-size @LISTFILE
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
  QStringList files;
  for (const QString& a : QCoreApplication::arguments().mid(1)) {
    if (a.startsWith(u'@')) {
      QFile list(a.mid(1));
      if (!list.open(QIODevice::ReadOnly)) return 2;
      for (const QByteArray& line : list.readAll().split('\n')) {
        if (!line.isEmpty()) files << QFile::decodeName(line);
      }
    } else {
      files << a;
    }
  }
  std::string out;
  int status = 0;
  for (const QString& f : files) {
    QImageReader reader(f);
    const QSize size = reader.size();
    if (!size.isValid()) {
      status = 1;
      continue;
    }
    out += f.toStdString() + ' ' + std::to_string(size.width()) + ' ' +
           std::to_string(size.height()) + '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return status;
}
