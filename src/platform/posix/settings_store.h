// The two options, stored per user in the INI file
// $XDG_CONFIG_HOME/Vimbo/Vimbo.ini (~/.config/Vimbo/Vimbo.ini by default),
// section "VimboColor", in the form QSettings writes (core/settings_ini.h).
// No other file is ever read in its place.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "core/settings_ini.h"
#include "core/text.h"

namespace vimbo::posix {

class SettingsStore {
 public:
  SettingsStore();
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The stored text, or defaultText when nothing is stored or the file
  // cannot be read; a damaged line costs only what stands on it. Only a
  // regular file is opened: a FIFO, a device or a folder in its place reads
  // as nothing stored. Every call
  // gives the value as the file stands then: the file is looked at anew
  // (one stat), and read again only when it is another file or its size or
  // times changed, so a value changed by another program takes effect at
  // the next read. From the second call on, the folders on the way to the
  // file are watched where the system tells of every change to them, and
  // a call then only asks whether anything happened (one epoll_wait).
  Text Read(const Text& key, const Text& defaultText);

  // Stores the text; gives whether it was stored. The file is replaced
  // atomically (a temporary file renamed over it) and no lock is taken, so
  // nothing left by a killed writer can hold the write up; the leftovers of
  // such writes (and a stale lock of QSettings) are removed here, no other
  // file. Everything else the file holds stays. A write that fails leaves
  // the file as it was, the other option included; so does one where no
  // regular file can stand.
  bool Write(const Text& key, const Text& text);

  // Where the options are stored.
  static std::string FilePath();

 private:
  // What identifies one state of the file: another file, another size or a
  // change of its times means it must be read again.
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
  };
  enum class State { kMissing, kUnusable, kParsed };

  State Load(const std::string& path);

  // The value last looked up in parsed_, until parsed_ changes.
  struct LastRead {
    Text key;
    std::optional<Text> value;
  };

  class ChangeWatch;

  std::unique_ptr<ChangeWatch> watch_;
  std::string lookedAt_;     // the file of the last look
  std::string unwatchable_;  // a file whose way cannot be watched
  std::optional<Stamp> stamp_;
  State state_ = State::kMissing;
  IniFile parsed_;
  std::optional<LastRead> lastRead_;
};

}  // namespace vimbo::posix
