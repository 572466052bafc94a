#include "platform/qt/desktop/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <cerrno>

namespace vimbo {
namespace {

constexpr char kLockName[] = "vimbo-color.lock";
constexpr char kSocketName[] = "vimbo-color.socket";
// The longest path a local socket can have (sun_path, NUL excluded).
constexpr qsizetype kSocketPathMax = 107;
constexpr qsizetype kRequestMax = 4096;
constexpr char kActivate[] = "ACTIVATE ";
constexpr int kSettleMs = 5000;
constexpr int kReplyMs = 5000;

bool IsPrivateFolder(const QByteArray& path, bool followLink) {
  struct stat st {};
  const int rc = followLink ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
  return rc == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool SocketPathFits(const QString& folder) {
  return QFile::encodeName(SingleInstance::SocketPath(folder)).size() <= kSocketPathMax;
}

// The other end of a local connection runs as this user.
bool PeerIsThisUser(qintptr descriptor) {
  struct ucred peer {};
  socklen_t length = sizeof peer;
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
    return false;
  }
  return peer.uid == ::geteuid();
}

}  // namespace

SingleInstance::SingleInstance(ActivateHandler activate, QObject* parent)
    : QObject(parent), activate_(std::move(activate)) {
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = server_.nextPendingConnection()) Serve(client);
  });
}

SingleInstance::~SingleInstance() {
  server_.close();
  connection_.reset();
  lock_.reset();
}

QString SingleInstance::RuntimeFolder() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (runtime.startsWith('/') && IsPrivateFolder(runtime, true)) {
    const QString folder = QFile::decodeName(runtime);
    if (SocketPathFits(folder)) return folder;
  }
  const QString folder = QDir::tempPath() + QStringLiteral("/vimbo-color-") +
                         QString::number(static_cast<qulonglong>(::geteuid()));
  const QByteArray encoded = QFile::encodeName(folder);
  if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) return QString();
  // Someone else's folder or a link in its place is never used.
  if (!IsPrivateFolder(encoded, false) || !SocketPathFits(folder)) return QString();
  return folder;
}

QString SingleInstance::LockPath(const QString& folder) {
  return folder + u'/' + QLatin1String(kLockName);
}

QString SingleInstance::SocketPath(const QString& folder) {
  return folder + u'/' + QLatin1String(kSocketName);
}

bool SingleInstance::AnotherCopyRunning() {
  if (settled_) return anotherCopy_;
  settled_ = true;
  folder_ = RuntimeFolder();
  // Without a private folder there is no safe place to meet: run alone.
  if (folder_.isEmpty()) return false;

  lock_ = std::make_unique<QLockFile>(LockPath(folder_));
  // A lock is stale only when the process holding it is gone, however old.
  lock_->setStaleLockTime(0);
  const QDeadlineTimer deadline(kSettleMs);
  for (;;) {
    if (lock_->tryLock(0)) {
      Listen();
      return false;
    }
    if (lock_->error() != QLockFile::LockFailedError) {
      lock_.reset();
      return false;
    }
    if (Connect()) {
      lock_.reset();
      anotherCopy_ = true;
      return true;
    }
    // The holder is alive but does not answer (yet): the first copy of a
    // simultaneous start is between its lock and its listen.
    if (deadline.hasExpired()) {
      lock_.reset();
      anotherCopy_ = true;
      return true;
    }
    QThread::msleep(20);
  }
}

bool SingleInstance::Connect() {
  auto socket = std::make_unique<QLocalSocket>();
  socket->connectToServer(SocketPath(folder_));
  if (!socket->waitForConnected(500)) return false;
  if (!PeerIsThisUser(socket->socketDescriptor())) return false;
  connection_ = std::move(socket);
  return true;
}

void SingleInstance::Listen() {
  const QString path = SocketPath(folder_);
  // Only the lock holder gets here: a socket file left now is stale.
  QLocalServer::removeServer(path);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.listen(path);
}

void SingleInstance::Serve(QLocalSocket* client) {
  connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
  if (!PeerIsThisUser(client->socketDescriptor())) {
    client->abort();
    client->deleteLater();
    return;
  }
  // A client that never finishes its request is dropped.
  QTimer::singleShot(kReplyMs, client, [client] { client->abort(); });
  connect(client, &QLocalSocket::readyRead, client, [this, client] {
    if (!client->canReadLine()) {
      if (client->bytesAvailable() > kRequestMax) client->abort();
      return;
    }
    const QByteArray request = client->readLine(kRequestMax).trimmed();
    bool done = false;
    if (request.startsWith(kActivate)) {
      const QString title = QString::fromUtf8(request.mid(qsizetype(sizeof kActivate) - 1));
      done = activate_ && activate_(title);
    }
    client->write(done ? "1\n" : "0\n");
    client->flush();
    client->disconnectFromServer();
  });
}

bool SingleInstance::AskToActivate(const QString& title) {
  if (!settled_ || !anotherCopy_ || folder_.isEmpty()) return false;
  if (!connection_ || connection_->state() != QLocalSocket::ConnectedState) {
    connection_.reset();
    if (!Connect()) return false;
  }
  QString line = title;
  line.remove(u'\n').remove(u'\r');
  connection_->write(QByteArray(kActivate) + line.toUtf8() + '\n');
  if (!connection_->waitForBytesWritten(kReplyMs)) return false;
  QByteArray reply;
  const QDeadlineTimer deadline(kReplyMs);
  while (!reply.contains('\n') && connection_->state() == QLocalSocket::ConnectedState) {
    if (!connection_->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
    reply += connection_->readAll();
  }
  reply += connection_->readAll();
  connection_->disconnectFromServer();
  connection_.reset();
  return reply.startsWith('1');
}

}  // namespace vimbo
