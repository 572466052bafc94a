// The reference for the start-up figures: a bare Qt Widgets window of the
// program's size with a tray icon, and nothing else.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare tray window"));
  window.setFixedSize(168, 136);
  window.show();

  QPixmap picture(32, 32);
  picture.fill(QColor(128, 128, 128));
  QPainter(&picture).fillRect(8, 8, 16, 16, QColor(255, 0, 0));
  QSystemTrayIcon tray{QIcon(picture)};
  tray.setToolTip(QStringLiteral("bare tray window"));
  tray.show();
  return QApplication::exec();
}
