// One running copy per user. The first copy holds a lock for its whole life
// and serves a local socket that only its own user can reach; a later copy
// finds the lock taken, connects and asks the first copy to bring its window
// to the front. The lock is the system's own lock on an open file, which
// goes with the process however it ends: nothing about the file (its age,
// its contents, a start stalled after creating it) decides who holds it.
// Only the holder of the lock removes a socket left behind by a crash and
// listens, so simultaneous starts settle on exactly one first copy, and
// what a crash leaves never blocks a start.
#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace vimbo::qt {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // Runs in the first copy when a later one asks for the window with this
  // title; gives whether it was found and brought to the front.
  using ActivateHandler = std::function<bool(const QString& title)>;

  explicit SingleInstance(ActivateHandler activate, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Settles, once, which copy this is. True when another copy already runs
  // (this copy is then connected to it); false for the first copy, which
  // from here on holds the lock and listens.
  bool AnotherCopyRunning();

  // Asks the running copy to bring its window with this title to the front;
  // false when there is no other copy or it has no such window.
  bool AskToActivate(const QString& title);

  // Whether this copy found the lock held by a copy that never answered.
  bool HolderSilent() const { return silentHolder_; }

  // The user's private folder for the lock and the socket: $XDG_RUNTIME_DIR
  // when it is the user's own and closed to others (0700), else
  // vimbo-color-<uid> in the temporary folder, else vimbo-color in the
  // user's cache folder (each made 0700 when missing; a folder of another
  // user or a link in its place is passed over); empty when none is safe.
  static QString RuntimeFolder();
  static QString LockPath(const QString& folder);
  static QString SocketPath(const QString& folder);

 private:
  bool Connect();
  // Gives whether this copy now holds the lock; false while another does.
  bool TryLock(const QString& path);
  void Unlock();
  void Listen();
  void Serve(QLocalSocket* client);

  ActivateHandler activate_;
  QString folder_;
  bool settled_ = false;
  bool anotherCopy_ = false;
  bool silentHolder_ = false;
  // The open lock file, locked (flock) while this copy is the first.
  int lockFd_ = -1;
  bool locked_ = false;
  QLocalServer server_;
  std::unique_ptr<QLocalSocket> connection_;
};

}  // namespace vimbo::qt
