// A file share that hangs, for the tests: a FUSE file system that serves the
// regular files of a folder, read-only, whose reads are held unanswered
// until the test releases them, as a network share that stops answering
// holds them. Names, sizes and the opening of files answer at once (a file
// manager has listed them); only the bytes wait.
//
//   vimbo-test-hung-share SOURCE MOUNTPOINT
//
// Prints "ready" once mounted, or "cannot mount: …" and ends with status 3
// where this machine cannot mount a FUSE file system. Then takes commands,
// one a line, on its standard input:
//   release   answers the reads held and every later read at once
//   hang      holds every later read again
//   held      prints "held N of M": reads held now, of all reads asked
// and unmounts at the end of its input. A read held by a process that is
// being killed is answered as interrupted, as a network file system lets a
// killed process go.
#define FUSE_USE_VERSION 34
#include <dirent.h>
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct File {
  std::string name;
  int fd = -1;
  struct stat st {};
};

struct Held {
  fuse_req_t req;
  std::size_t file;
  std::size_t size;
  off_t offset;
};

std::vector<File> files;  // inode i + 2
std::mutex mutex;
std::vector<Held> held;
bool hanging = true;
unsigned long long reads = 0;

constexpr double kTimeout = 1.0;

File* FileOf(fuse_ino_t ino) {
  if (ino < 2 || ino - 2 >= files.size()) return nullptr;
  return &files[ino - 2];
}

void Attributes(fuse_ino_t ino, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_ino = ino;
  if (ino == FUSE_ROOT_ID) {
    st->st_mode = S_IFDIR | 0555;
    st->st_nlink = 2;
    return;
  }
  const File& f = *FileOf(ino);
  st->st_mode = S_IFREG | 0444;
  st->st_nlink = 1;
  st->st_size = f.st.st_size;
  st->st_mtim = f.st.st_mtim;
}

void Answer(const Held& h) {
  std::vector<char> bytes(h.size);
  const ssize_t got = ::pread(files[h.file].fd, bytes.data(), h.size, h.offset);
  if (got < 0) {
    fuse_reply_err(h.req, EIO);
  } else {
    fuse_reply_buf(h.req, bytes.data(), static_cast<std::size_t>(got));
  }
}

void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  if (parent == FUSE_ROOT_ID) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i].name != name) continue;
      fuse_entry_param entry{};
      entry.ino = i + 2;
      entry.attr_timeout = kTimeout;
      entry.entry_timeout = kTimeout;
      Attributes(entry.ino, &entry.attr);
      fuse_reply_entry(req, &entry);
      return;
    }
  }
  fuse_reply_err(req, ENOENT);
}

void GetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  if (ino != FUSE_ROOT_ID && FileOf(ino) == nullptr) {
    fuse_reply_err(req, ENOENT);
    return;
  }
  struct stat st;
  Attributes(ino, &st);
  fuse_reply_attr(req, &st, kTimeout);
}

void ReadDir(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t offset, fuse_file_info*) {
  if (ino != FUSE_ROOT_ID) {
    fuse_reply_err(req, ENOTDIR);
    return;
  }
  std::vector<char> buffer(size);
  std::size_t used = 0;
  for (std::size_t i = static_cast<std::size_t>(offset); i < files.size(); ++i) {
    struct stat st;
    Attributes(i + 2, &st);
    const std::size_t entry = fuse_add_direntry(req, buffer.data() + used, size - used,
                                                files[i].name.c_str(), &st, off_t(i + 1));
    if (entry > size - used) break;
    used += entry;
  }
  fuse_reply_buf(req, buffer.data(), used);
}

void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  if (FileOf(ino) == nullptr) {
    fuse_reply_err(req, ENOENT);
    return;
  }
  if ((fi->flags & O_ACCMODE) != O_RDONLY) {
    fuse_reply_err(req, EROFS);
    return;
  }
  // Every read comes here: none is answered from the page cache.
  fi->direct_io = 1;
  fuse_reply_open(req, fi);
}

void Interrupted(fuse_req_t req, void*) {
  std::unique_lock lock(mutex);
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (it->req != req) continue;
    held.erase(it);
    lock.unlock();
    fuse_reply_err(req, EINTR);
    return;
  }
}

void Read(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t offset, fuse_file_info*) {
  const Held h{req, ino - 2, size, offset};
  // Before the request is held: once held, another thread may answer it.
  fuse_req_interrupt_func(req, &Interrupted, nullptr);
  std::unique_lock lock(mutex);
  ++reads;
  if (hanging) {
    held.push_back(h);
    return;
  }
  lock.unlock();
  Answer(h);
}

void Release() {
  std::vector<Held> answering;
  {
    std::lock_guard lock(mutex);
    hanging = false;
    answering.swap(held);
  }
  for (const Held& h : answering) Answer(h);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT\n", argv[0]);
    return 2;
  }
  const std::string source = argv[1];
  const std::string mountpoint = argv[2];
  DIR* dir = ::opendir(source.c_str());
  if (dir == nullptr) {
    std::fprintf(stderr, "%s: %s\n", source.c_str(), std::strerror(errno));
    return 2;
  }
  while (const dirent* entry = ::readdir(dir)) {
    File f;
    f.name = entry->d_name;
    f.fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_CLOEXEC);
    if (f.fd < 0 || ::fstat(f.fd, &f.st) != 0 || !S_ISREG(f.st.st_mode)) {
      if (f.fd >= 0) ::close(f.fd);
      continue;
    }
    files.push_back(f);
  }
  ::closedir(dir);

  fuse_lowlevel_ops ops{};
  ops.lookup = Lookup;
  ops.getattr = GetAttr;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.read = Read;

  char* args[] = {argv[0], const_cast<char*>("-o"),
                  const_cast<char*>("ro,default_permissions,fsname=vimbo-hung-share")};
  fuse_args fargs = FUSE_ARGS_INIT(3, args);
  fuse_session* se = fuse_session_new(&fargs, &ops, sizeof ops, nullptr);
  if (se == nullptr || fuse_session_mount(se, mountpoint.c_str()) != 0) {
    std::printf(
        "cannot mount: a FUSE file system on %s (is /dev/fuse there, and may this "
        "user mount?)\n",
        mountpoint.c_str());
    std::fflush(stdout);
    return 3;
  }
  fuse_set_signal_handlers(se);
  std::printf("ready\n");
  std::fflush(stdout);

  std::thread commands([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "release") {
        Release();
        std::printf("released\n");
      } else if (line == "hang") {
        std::lock_guard lock(mutex);
        hanging = true;
        std::printf("hanging\n");
      } else if (line == "held") {
        std::lock_guard lock(mutex);
        std::printf("held %zu of %llu\n", held.size(), reads);
      } else {
        std::printf("unknown command: %s\n", line.c_str());
      }
      std::fflush(stdout);
    }
    // The end of the input: everyone waiting is answered, then the share goes.
    Release();
    ::umount2(mountpoint.c_str(), MNT_DETACH);
    fuse_session_exit(se);
  });
  commands.detach();
  fuse_session_loop(se);
  Release();
  fuse_remove_signal_handlers(se);
  fuse_session_unmount(se);
  fuse_session_destroy(se);
  return 0;
}
