// vimbo-pick-portal: asks the desktop portal for a colour from the screen
// (the user picks it in the portal's own way) and writes it as "R G B".
// A program of its own, so that vimbo-tags itself loads no Qt.
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QObject>
#include <csignal>
#include <cstdio>

#include "cli/portal_pick.h"

namespace {

constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kScreenshot[] = "org.freedesktop.portal.Screenshot";
constexpr char kRequest[] = "org.freedesktop.portal.Request";

[[noreturn]] void Fail(const QString& message) {
  std::fprintf(stderr, "vimbo-tags: %s\n", message.toUtf8().constData());
  std::exit(vimbo::cli::kPortalFailed);
}

class Answer : public QObject {
  Q_OBJECT
 public slots:
  void Response(uint response, const QVariantMap& results) {
    if (response == 1) std::exit(vimbo::cli::kPortalCancelled);
    if (response != 0) Fail("the desktop portal did not pick a colour");
    const QVariant color = results.value("color");
    if (!color.canConvert<QDBusArgument>()) Fail("the desktop portal answered without a colour");
    const QDBusArgument argument = color.value<QDBusArgument>();
    double red = 0, green = 0, blue = 0;
    argument.beginStructure();
    argument >> red >> green >> blue;
    argument.endStructure();
    std::printf("%d %d %d\n", vimbo::cli::PortalChannel(red), vimbo::cli::PortalChannel(green),
                vimbo::cli::PortalChannel(blue));
    std::fflush(stdout);
    std::exit(0);
  }
};

bool Listen(QDBusConnection& bus, const QString& path, Answer* answer) {
  return bus.connect(kService, path, kRequest, "Response", answer,
                     SLOT(Response(uint, QVariantMap)));
}

}  // namespace

int main(int argc, char** argv) {
  // Ends with vimbo-tags, which waits for it.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() == 1) return vimbo::cli::kPortalFailed;
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) Fail("no session bus, so no desktop portal to pick a colour with");

  // The answer comes on a request object whose path the token fixes; the
  // signal is listened for before the call, so that no answer is missed.
  const QString token = QString("vimbo_pick_%1").arg(::getpid());
  QString sender = bus.baseService().mid(1);
  sender.replace('.', '_');
  const QString expected = QString("%1/request/%2/%3").arg(kPath, sender, token);
  Answer answer;
  Listen(bus, expected, &answer);

  QDBusServiceWatcher watcher(kService, bus, QDBusServiceWatcher::WatchForUnregistration);
  QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered,
                   [] { Fail("the desktop portal left before it answered"); });

  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenshot, "PickColor");
  call << QString() << QVariantMap{{"handle_token", token}};
  const QDBusMessage reply = bus.call(call, QDBus::Block, 60000);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    const QString name = reply.errorName();
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
        name == "org.freedesktop.DBus.Error.NameHasNoOwner") {
      Fail("no desktop portal (org.freedesktop.portal.Desktop) on the session bus");
    }
    if (name == "org.freedesktop.DBus.Error.UnknownMethod" ||
        name == "org.freedesktop.DBus.Error.UnknownInterface" ||
        name == "org.freedesktop.DBus.Error.UnknownObject") {
      Fail("the desktop portal cannot pick colours (no Screenshot.PickColor)");
    }
    Fail("the desktop portal refused: " + reply.errorMessage());
  }
  const QString handle = reply.arguments().value(0).value<QDBusObjectPath>().path();
  // An older portal chooses the path itself.
  if (!handle.isEmpty() && handle != expected) Listen(bus, handle, &answer);
  return app.exec();
}

#include "portal_pick_helper.moc"
