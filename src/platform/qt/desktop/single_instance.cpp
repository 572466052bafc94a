#include "platform/qt/desktop/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstdio>

namespace vimbo::qt {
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

// Creates the folder closed to others when it is missing; gives whether it
// is now the user's own private folder (not a link).
bool MakePrivateFolder(const QString& folder) {
  const QByteArray encoded = QFile::encodeName(folder);
  if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) return false;
  return IsPrivateFolder(encoded, false);
}

// The user's cache folder, when nobody else can change what is in it.
QString OwnCacheFolder() {
  const QByteArray cache = qgetenv("XDG_CACHE_HOME");
  const QString folder = cache.startsWith('/') ? QFile::decodeName(cache)
                                               : QDir::homePath() + QStringLiteral("/.cache");
  const QByteArray encoded = QFile::encodeName(folder);
  if (!QDir().mkpath(folder)) return QString();
  struct stat st {};
  if (::stat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 022) != 0) {
    return QString();
  }
  return folder;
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
  Unlock();
}

QString SingleInstance::RuntimeFolder() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (runtime.startsWith('/') && IsPrivateFolder(runtime, true)) {
    const QString folder = QFile::decodeName(runtime);
    if (SocketPathFits(folder)) return folder;
  }
  // Someone else's folder or a link in the place of one of these is never
  // used: the next place is tried.
  const QString temporary = QDir::tempPath() + QStringLiteral("/vimbo-color-") +
                            QString::number(static_cast<qulonglong>(::geteuid()));
  if (MakePrivateFolder(temporary) && SocketPathFits(temporary)) return temporary;
  const QString cache = OwnCacheFolder();
  if (cache.isEmpty()) return QString();
  const QString own = cache + QStringLiteral("/vimbo-color");
  if (MakePrivateFolder(own) && SocketPathFits(own)) return own;
  return QString();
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
  if (folder_.isEmpty()) {
    std::fprintf(stderr,
                 "vimbo-color: no private folder for the lock of the running copy "
                 "(XDG_RUNTIME_DIR, the temporary folder and the cache folder were tried); "
                 "this copy runs on its own\n");
    return false;
  }

  const QString lockPath = LockPath(folder_);
  const QDeadlineTimer deadline(kSettleMs);
  for (;;) {
    if (TryLock(lockPath)) {
      Listen();
      return false;
    }
    // Without a lock file there is no safe way to meet: run alone.
    if (lockFd_ < 0) return false;
    if (Connect()) {
      Unlock();
      anotherCopy_ = true;
      return true;
    }
    // The holder is alive but does not answer (yet): the first copy of a
    // simultaneous start is between its lock and its listen.
    if (deadline.hasExpired()) {
      Unlock();
      anotherCopy_ = true;
      silentHolder_ = true;
      return true;
    }
    QThread::msleep(20);
  }
}

bool SingleInstance::TryLock(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  for (;;) {
    if (lockFd_ < 0) {
      lockFd_ = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (lockFd_ < 0) return false;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) Unlock();
      return false;
    }
    // The holder before may have removed the file as it ended, and another
    // start made a new one: only the lock on the file at the path counts.
    struct stat held {};
    struct stat named {};
    if (::fstat(lockFd_, &held) == 0 && ::lstat(encoded.constData(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      locked_ = true;
      // For people looking: which process holds it.
      const QByteArray pid = QByteArray::number(static_cast<qlonglong>(::getpid())) + '\n';
      if (::ftruncate(lockFd_, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(lockFd_, pid.constData(), pid.size(), 0);
      }
      return true;
    }
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

void SingleInstance::Unlock() {
  if (lockFd_ < 0) return;
  // Removed while still locked: a start that opened it meanwhile finds, once
  // it gets the lock, that it is no longer the file at the path.
  if (locked_) ::unlink(QFile::encodeName(LockPath(folder_)).constData());
  ::close(lockFd_);
  lockFd_ = -1;
  locked_ = false;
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

}  // namespace vimbo::qt
