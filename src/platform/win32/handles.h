// Owners of the system's handles: each frees its handle once, when it goes,
// with the call that handle's kind needs.
#pragma once

// clang-format off
#include "platform/win32/windows_api.h"
#include <wrl/client.h>
// clang-format on

#include <utility>

namespace vimbo::win32 {

using Microsoft::WRL::ComPtr;

template <typename Handle, auto Free>
class Owned {
 public:
  Owned() = default;
  explicit Owned(Handle handle) : handle_(handle) {}
  ~Owned() { reset(); }
  Owned(Owned&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // For the calls that give a new handle through a pointer.
  Handle* put() {
    reset();
    return &handle_;
  }
  void reset(Handle handle = nullptr) {
    if (handle_ != nullptr) Free(handle_);
    handle_ = handle;
  }
  // Gives the handle up, to a new owner (the clipboard, say).
  Handle release() { return std::exchange(handle_, nullptr); }

 private:
  Handle handle_ = nullptr;
};

using RegistryKey = Owned<HKEY, &RegCloseKey>;
// A kernel object (a mutex, a file); nullptr, never INVALID_HANDLE_VALUE,
// stands for none.
using KernelHandle = Owned<HANDLE, &CloseHandle>;
using MemoryDc = Owned<HDC, &DeleteDC>;
using GlobalMemory = Owned<HGLOBAL, &GlobalFree>;
using MenuHandle = Owned<HMENU, &DestroyMenu>;
template <typename Object>
using GdiObject = Owned<Object, &DeleteObject>;

// CreateFileW's result, with its failure as no handle.
inline KernelHandle OwnFile(HANDLE file) {
  return KernelHandle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

// A window's device context, given back to that window.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// A global memory block, locked while this lives; data() is nullptr when
// it cannot be locked.
class LockedGlobal {
 public:
  explicit LockedGlobal(HGLOBAL memory)
      : memory_(memory), data_(memory ? GlobalLock(memory) : nullptr) {}
  ~LockedGlobal() {
    if (data_) GlobalUnlock(memory_);
  }
  LockedGlobal(const LockedGlobal&) = delete;
  LockedGlobal& operator=(const LockedGlobal&) = delete;
  void* data() const { return data_; }

 private:
  HGLOBAL memory_;
  void* data_;
};

// An object selected into a device context, put back when it goes.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  ~Selection() { SelectObject(dc_, old_); }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

}  // namespace vimbo::win32
