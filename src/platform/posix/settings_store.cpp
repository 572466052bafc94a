#include "platform/posix/settings_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace vimbo::posix {
namespace {

constexpr char16_t kSection[] = u"VimboColor";
constexpr char kFolderName[] = "Vimbo";
constexpr char kFileName[] = "Vimbo.ini";
// The file holds two short values; anything much larger is not ours.
constexpr std::size_t kFileMax = 1 << 20;
// A temporary file or lock older than this is no write in progress.
constexpr time_t kLeftoverSeconds = 10;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string ConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* user = ::getpwuid(::geteuid());
    home = user != nullptr ? user->pw_dir : "/";
  }
  return std::string(home) + "/.config";
}

// Creates the folder and those above it; gives whether it is a folder now.
bool MakeFolders(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) {
    return false;
  }
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return false;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The temporary file of a write: the file's name, this marker and six
// letters or digits (mkostemp's). No other program makes such a name, so
// its leftovers can go without touching a file of the user's.
constexpr std::string_view kTemporaryMarker = ".vimbo-write-";

bool IsTemporaryName(std::string_view name, std::string_view fileName) {
  if (!name.starts_with(fileName)) return false;
  std::string_view rest = name.substr(fileName.size());
  if (!rest.starts_with(kTemporaryMarker)) return false;
  rest.remove_prefix(kTemporaryMarker.size());
  return rest.size() == 6 && std::all_of(rest.begin(), rest.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

// Whether the bytes are those of a lock that QSettings (of the program's
// earlier versions) left: empty (killed before it wrote them) or QLockFile's
// lines, the holder's pid first and its host third, for a holder of this
// host that no longer runs. That is the rule QLockFile itself takes a stale
// lock over by; a lock of a running process or another host stays.
bool IsStaleQtLock(std::string_view bytes) {
  if (bytes.empty()) return true;
  std::vector<std::string_view> lines;
  while (lines.size() < 3) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return false;
    lines.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  const std::string_view pidText = lines[0];
  if (pidText.empty() || pidText.size() > 9 ||
      !std::all_of(pidText.begin(), pidText.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || lines[2] != host) return false;
  const pid_t pid = static_cast<pid_t>(std::stol(std::string(pidText)));
  return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Whether the entry of the folder is a regular file of the user's that has
// stood untouched long enough to be no write in progress.
bool IsOldOwnFile(int folder, const char* name) {
  struct stat st {};
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return ::time(nullptr) - st.st_mtim.tv_sec >= kLeftoverSeconds;
}

// Removes the temporary files that earlier writes of the file fileName left
// in the folder where they were made.
void RemoveLeftoverTemporaries(const std::string& folder, std::string_view fileName) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (IsTemporaryName(entry->d_name, fileName) && IsOldOwnFile(fd, entry->d_name)) {
      ::unlinkat(fd, entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

// Removes the lock QSettings kept beside the file's name (a link's own
// folder, not where it points) when a killed writer left it.
void RemoveStaleQtLock(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  const std::string name = std::string(kFileName) + ".lock";
  if (IsOldOwnFile(dir, name.c_str())) {
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      char bytes[512];
      ssize_t n;
      do {
        n = ::read(fd, bytes, sizeof bytes);
      } while (n < 0 && errno == EINTR);
      ::close(fd);
      // A lock is a few short lines: a longer file is not one.
      if (n >= 0 && static_cast<std::size_t>(n) < sizeof bytes &&
          IsStaleQtLock(std::string_view(bytes, static_cast<std::size_t>(n)))) {
        ::unlinkat(dir, name.c_str(), 0);
      }
    }
  }
  ::close(dir);
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// File systems whose every change the kernel tells of: on a network file
// system another machine's changes come unannounced.
bool TellsOfEveryChange(const char* folder) {
  struct statfs fs {};
  if (::statfs(folder, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Tells with one system call whether the file may stand otherwise than when
// the watch was set: every folder from the root down is watched for a change
// of the next name on the way (made, removed, renamed, its permissions), the
// file itself for any change, and the mount table for a mount on the way.
// The kernel queues such an event before the call that made the change
// returns, so an empty queue means that a look then would see what the last
// look saw.
class SettingsStore::ChangeWatch {
 public:
  ChangeWatch() = default;
  ~ChangeWatch() { Reset(); }
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  // Watches the way to path; false when it cannot be watched so that no
  // change goes unannounced (a link on the way, a folder that cannot be
  // watched, a network file system).
  bool Watch(const std::string& path) {
    Reset();
    if (!Set(path)) {
      Reset();
      return false;
    }
    path_ = path;
    return true;
  }

  bool Covers(const std::string& path) const { return !path_.empty() && path_ == path; }

  // Whether nothing that concerns the file happened since the watch was set;
  // after anything that does, the watch is gone.
  bool Unchanged() {
    epoll_event ready[2];
    const int count = ::epoll_wait(ready_, ready, 2, 0);
    if (count == 0) return true;
    bool mounted = false;
    for (int i = 0; i < count; ++i) mounted = mounted || ready[i].data.fd == mounts_;
    if (count < 0 || mounted || !OnlyOthersChanged()) {
      Reset();
      return false;
    }
    return true;
  }

 private:
  static constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                                 IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                                 IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
  static constexpr std::uint32_t kFileEvents =
      IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;

  struct Folder {
    int watch;
    std::string next;  // the name on the way in it
  };

  bool Set(const std::string& path) {
    if (path.size() < 2 || path[0] != '/') return false;
    events_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (events_ < 0) return false;
    // Opening the table marks it as seen: a mount from now on makes it ready.
    mounts_ = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (mounts_ < 0) return false;
    // Asked in one call that only looks whether either is ready (cheaper
    // than a poll of both).
    ready_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (ready_ < 0) return false;
    epoll_event events{};
    events.events = EPOLLIN;
    events.data.fd = events_;
    epoll_event mounts{};
    mounts.events = EPOLLPRI;
    mounts.data.fd = mounts_;
    if (::epoll_ctl(ready_, EPOLL_CTL_ADD, events_, &events) != 0 ||
        ::epoll_ctl(ready_, EPOLL_CTL_ADD, mounts_, &mounts) != 0) {
      return false;
    }
    std::string folder = "/";
    std::string_view rest(path);
    rest.remove_prefix(1);
    for (;;) {
      const std::size_t slash = rest.find('/');
      const std::string name(rest.substr(0, slash));
      if (name.empty() || name == "." || name == "..") return false;
      // The folder is watched before its entry is looked at: whatever
      // changes after the look is heard of.
      const int watch = ::inotify_add_watch(events_, folder.c_str(), kFolderEvents);
      if (watch < 0 || !TellsOfEveryChange(folder.c_str())) return false;
      folders_.push_back({watch, name});
      const std::string next = (folder.size() > 1 ? folder + '/' : folder) + name;
      struct stat st {};
      if (::lstat(next.c_str(), &st) != 0) return errno == ENOENT;  // its making is heard of
      if (S_ISLNK(st.st_mode)) return false;
      if (slash == std::string_view::npos) {
        file_ = ::inotify_add_watch(events_, next.c_str(), kFileEvents);
        return file_ >= 0;
      }
      // Something else where a folder should be: its replacing is heard of.
      if (!S_ISDIR(st.st_mode)) return true;
      folder = next;
      rest.remove_prefix(slash + 1);
    }
  }

  // Reads the queued events; false when one concerns the way to the file.
  bool OnlyOthersChanged() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(events_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return errno == EAGAIN;
      if (got == 0) return false;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (!Unconcerned(*event)) return false;
      }
    }
  }

  bool Unconcerned(const inotify_event& event) const {
    if (event.mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT)) return false;
    if (event.wd == file_) return false;
    for (const Folder& folder : folders_) {
      if (folder.watch != event.wd) continue;
      // An event of the folder itself has no name.
      if (event.len == 0) return false;
      if (folder.next == event.name) return false;
    }
    return true;
  }

  void Reset() {
    if (ready_ >= 0) ::close(ready_);
    if (events_ >= 0) ::close(events_);
    if (mounts_ >= 0) ::close(mounts_);
    ready_ = events_ = mounts_ = file_ = -1;
    folders_.clear();
    path_.clear();
  }

  int ready_ = -1;  // an epoll of the two below
  int events_ = -1;
  int mounts_ = -1;
  int file_ = -1;
  std::vector<Folder> folders_;
  std::string path_;
};

SettingsStore::SettingsStore() : watch_(std::make_unique<ChangeWatch>()) {}

SettingsStore::~SettingsStore() = default;

std::string SettingsStore::FilePath() {
  return ConfigFolder() + '/' + kFolderName + '/' + kFileName;
}

SettingsStore::State SettingsStore::Load(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    stamp_.reset();
    return state_ = errno == ENOENT ? State::kMissing : State::kUnusable;
  }
  if (!S_ISREG(st.st_mode)) {
    stamp_.reset();
    return state_ = State::kUnusable;
  }
  if (stamp_ && stamp_->device == st.st_dev && stamp_->inode == st.st_ino &&
      stamp_->size == st.st_size && SameTime(stamp_->modified, st.st_mtim) &&
      SameTime(stamp_->changed, st.st_ctim)) {
    return state_;
  }

  stamp_.reset();
  lastRead_.reset();
  // Not blocking: whatever took the regular file's place since the stat
  // must not hold the read up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return state_ = errno == ENOENT ? State::kMissing : State::kUnusable;
  std::string bytes;
  bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::size_t>(st.st_size) <= kFileMax;
  if (read) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) break;
      // A file that grows past the limit while it is read is not ours either.
      if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > kFileMax) {
        read = false;
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!read) return state_ = State::kUnusable;

  parsed_ = IniFile::Parse(bytes);
  stamp_ = Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  return state_ = State::kParsed;
}

Text SettingsStore::Read(const Text& key, const Text& defaultText) {
  const std::string path = FilePath();
  if (!watch_->Covers(path) || !watch_->Unchanged()) {
    // A file read more than once is watched from now on; the watch is set
    // before the look, so that nothing after the look goes unheard. Where
    // it cannot be watched, every read looks.
    if (lookedAt_ == path && unwatchable_ != path && !watch_->Watch(path)) unwatchable_ = path;
    lookedAt_ = path;
    Load(path);
  }
  if (state_ != State::kParsed) return defaultText;
  // The same key from the same parse: the answer found the last time.
  if (!lastRead_ || lastRead_->key != key) {
    lastRead_ = LastRead{key, parsed_.Value(kSection, key)};
  }
  return lastRead_->value.value_or(defaultText);
}

bool SettingsStore::Write(const Text& key, const Text& text) {
  std::string path = FilePath();
  const std::string folder = path.substr(0, path.find_last_of('/'));
  if (!MakeFolders(folder)) return false;

  // A link to the file: the file it names is replaced, the link stays.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* target = ::realpath(path.c_str(), nullptr);
    if (target == nullptr) return false;
    path = target;
    std::free(target);
  }
  const std::string home = path.substr(0, path.find_last_of('/'));

  const State state = Load(path);
  if (state == State::kUnusable) return false;
  // Everything read from the file stays, whatever else it holds.
  IniFile file = state == State::kParsed ? parsed_ : IniFile();
  file.SetValue(kSection, key, text);
  const std::string bytes = file.Serialize();
  mode_t mode = 0600;
  if (state != State::kMissing && ::stat(path.c_str(), &st) == 0) mode = st.st_mode & 0777;

  RemoveStaleQtLock(folder);
  RemoveLeftoverTemporaries(home, std::string_view(path).substr(home.size() + 1));
  // Those of writes made before the file became a link.
  if (home != folder) RemoveLeftoverTemporaries(folder, kFileName);
  std::string temporary = path + std::string(kTemporaryMarker) + "XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  struct stat written {};
  const bool done = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fdatasync(fd) == 0 &&
                    ::fstat(fd, &written) == 0;
  if (::close(fd) != 0 || !done || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename may touch the file's change time: then the next read reads
  // the file once more, which costs nothing but the read.
  stamp_ = Stamp{written.st_dev, written.st_ino, written.st_size, written.st_mtim, written.st_ctim};
  parsed_ = std::move(file);
  lastRead_.reset();
  state_ = State::kParsed;
  return true;
}

}  // namespace vimbo::posix
