#include "platform/qt/services/settings_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vimbo::qt {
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

// What an interrupted write leaves: the temporary files (the file's name
// and six letters or digits, as this store and QSettings name them) and
// the lock file of QSettings.
bool IsLeftoverName(std::string_view name) {
  const std::string_view stem = "Vimbo.ini.";
  if (!name.starts_with(stem)) return false;
  const std::string_view rest = name.substr(stem.size());
  if (rest == "lock") return true;
  if (rest.size() != 6) return false;
  for (char c : rest) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

// Removes the user's own leftovers of earlier writes; a write still in
// progress (a young file) is left alone.
void RemoveLeftovers(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int fd = ::dirfd(dir);
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsLeftoverName(entry->d_name)) continue;
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (now - st.st_mtim.tv_sec < kLeftoverSeconds) continue;
    ::unlinkat(fd, entry->d_name, 0);
  }
  ::closedir(dir);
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

}  // namespace

std::string QtSettingsStore::FilePath() {
  return ConfigFolder() + '/' + kFolderName + '/' + kFileName;
}

QtSettingsStore::State QtSettingsStore::Load(const std::string& path) {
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

  std::optional<IniFile> parsed = IniFile::Parse(bytes);
  stamp_ = Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  if (!parsed) {
    parsed_ = IniFile();
    return state_ = State::kGarbage;
  }
  parsed_ = std::move(*parsed);
  return state_ = State::kParsed;
}

Text QtSettingsStore::Read(const Text& key, const Text& defaultText) {
  if (Load(FilePath()) != State::kParsed) return defaultText;
  // The same key from the same parse: the answer found the last time.
  if (!lastRead_ || lastRead_->key != key) {
    lastRead_ = LastRead{key, parsed_.Value(kSection, key)};
  }
  return lastRead_->value.value_or(defaultText);
}

bool QtSettingsStore::Write(const Text& key, const Text& text) {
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
  // A garbage file is replaced by one that holds the new value alone.
  IniFile file = state == State::kParsed ? parsed_ : IniFile();
  file.SetValue(kSection, key, text);
  const std::string bytes = file.Serialize();
  mode_t mode = 0600;
  if (state != State::kMissing && ::stat(path.c_str(), &st) == 0) mode = st.st_mode & 0777;

  RemoveLeftovers(home);
  std::string temporary = path + ".XXXXXX";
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

}  // namespace vimbo::qt
