// Runs a handler that measures pictures only once they are measured: the
// files are measured on worker threads first, and the handler then runs on
// the window's thread with the sizes at hand, so a slow or hung file never
// stops the window. While files are measured the window repaints and shows
// the busy cursor, and input to the window that could run a handler (keys,
// presses, tray presses, a close request, another drop) is held and posted
// again after the handler, in the order it came, so handlers still run one
// after the other in the order of their input. Esc passes over the files
// still unanswered.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "measure/measure_first.h"
#include "platform/win32/windows_api.h"

namespace vimbo::win32 {

class MeasuredDelivery {
 public:
  explicit MeasuredDelivery(MeasurePictureFn measure);
  ~MeasuredDelivery();
  MeasuredDelivery(const MeasuredDelivery&) = delete;
  MeasuredDelivery& operator=(const MeasuredDelivery&) = delete;

  // The window whose input (its controls' too) is held while measuring.
  void SetWindow(HWND window) { window_ = window; }
  // Measures paths, then runs handler; while something is measured, all
  // this waits its turn behind the input held before it.
  void Run(std::vector<Text> paths, std::function<void()> handler);
  // Holds a message sent to the window while measuring, to be posted again
  // in its turn; false when nothing is measured and it is to be taken now.
  bool HoldWhileBusy(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool Busy() const { return first_.Turns().Busy(); }
  // The platform's LoadPictureFile (see MeasureFirst).
  std::optional<PictureSize> LoadPicture(const Text& path) const {
    return first_.LoadPicture(path);
  }
  // The window is going: the measuring is left and held input dropped.
  void Cancel();

  void SetTimeLimit(std::chrono::milliseconds limit) { first_.Turns().SetTimeLimit(limit); }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK GetMessageHook(int code, WPARAM removal, LPARAM lParam);
  bool Holds(const MSG& message) const;
  void Hold(const MSG& message);
  void Finish();
  void Start();
  void Stop();

  HWND window_ = nullptr;
  // Takes the measurings' answers and the drops that waited their turn.
  HWND messages_ = nullptr;
  MeasureFirst first_;
  std::map<std::uint64_t, std::function<void()>> queued_;
  std::uint64_t nextQueued_ = 1;
  bool holding_ = false;
};

}  // namespace vimbo::win32
