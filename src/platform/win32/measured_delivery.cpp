#include "platform/win32/measured_delivery.h"

#include <algorithm>
#include <utility>

#include "platform/win32/window_owner.h"

namespace vimbo::win32 {
namespace {

constexpr wchar_t kDeliveryClass[] = L"VimboColorDelivery";
// To the delivery's own message window: a measuring has every answer; a
// drop that waited its turn (wParam: which) is taken now.
constexpr UINT kMeasuredMessage = WM_APP + 0x10;
constexpr UINT kQueuedMessage = WM_APP + 0x11;

struct MessageRange {
  UINT first;
  UINT last;
};

// The user's input that reaches the window or a control and may run a
// handler, and the window's own requests to close. Presses on the frame are
// not held: the system tracks its close box at once, and the close request
// it ends in is held (as WM_CLOSE) instead. A press held and posted again
// would start that tracking after the button went up: the close would be
// lost, and the user's next click, captured, reach the window as a press on
// its background.
constexpr MessageRange kHeldInput[] = {{WM_KEYFIRST, WM_KEYLAST},
                                       {WM_MOUSEFIRST, WM_MOUSELAST},
                                       {WM_CLOSE, WM_CLOSE},
                                       {WM_SYSCOMMAND, WM_SYSCOMMAND},
                                       {kTrayCallbackMessage, kTrayCallbackMessage}};

bool IsHeldInput(UINT message) {
  for (const MessageRange& range : kHeldInput) {
    if (message >= range.first && message <= range.last) return true;
  }
  return false;
}

// The deliveries that hold input on this thread, and the one hook that
// takes the input from every message loop of the thread (a modal one too).
thread_local std::vector<MeasuredDelivery*> tHolders;
thread_local HHOOK tHook = nullptr;

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG made{};
  made.hwnd = window;
  made.message = message;
  made.wParam = wParam;
  made.lParam = lParam;
  return made;
}

// Retrieves the posted messages of range that wait on this thread: the hook
// holds those of the window's, and the rest are dispatched.
void TakeHeldMessages(const MessageRange& range) {
  MSG message;
  while (PeekMessageW(&message, nullptr, range.first, range.last, PM_REMOVE | PM_QS_POSTMESSAGE)) {
    // What the hook did not hold is no input of the window's.
    if (message.message != WM_NULL) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// Has the window under the pointer, when it is this window or one of its
// controls, set the cursor anew.
void RefreshCursor(HWND window) {
  POINT at{};
  if (window == nullptr || !IsWindow(window) || !GetCursorPos(&at)) return;
  HWND under = WindowFromPoint(at);
  if (under == nullptr || (under != window && !IsChild(window, under))) return;
  const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
  SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
               MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
}

}  // namespace

MeasuredDelivery::MeasuredDelivery(MeasurePictureFn measure)
    : first_(std::move(measure), [this] { PostMessageW(messages_, kMeasuredMessage, 0, 0); }) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &MeasuredDelivery::Proc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kDeliveryClass;
  RegisterClassExW(&windowClass);  // fails harmlessly when already registered
  messages_ =
      CreateWindowExW(0, kDeliveryClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
}

MeasuredDelivery::~MeasuredDelivery() {
  Cancel();
  if (messages_) DestroyWindow(messages_);
}

void MeasuredDelivery::Cancel() {
  Stop();
  first_.Turns().Cancel();
  queued_.clear();
}

void MeasuredDelivery::Run(std::vector<Text> paths, std::function<void()> handler) {
  if (first_.Turns().Busy()) {
    // Posted in its turn, behind the input held before it.
    const std::uint64_t id = nextQueued_++;
    queued_[id] = [this, paths = std::move(paths), handler = std::move(handler)]() mutable {
      Run(std::move(paths), std::move(handler));
    };
    Hold(MakeMessage(messages_, kQueuedMessage, static_cast<WPARAM>(id), 0));
    return;
  }
  first_.Run(std::move(paths), std::move(handler));
  if (first_.Turns().Busy()) Start();
}

bool MeasuredDelivery::HoldWhileBusy(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!holding_) return false;
  Hold(MakeMessage(window, message, wParam, lParam));
  return true;
}

bool MeasuredDelivery::Holds(const MSG& message) const {
  if (!holding_ || message.hwnd == nullptr) return false;
  if (message.hwnd == messages_) return message.message == kQueuedMessage;
  if (window_ == nullptr || (message.hwnd != window_ && !IsChild(window_, message.hwnd))) {
    return false;
  }
  // A window that holds the capture tracks a press it took (the frame's
  // close box, say): the rest of that press goes to it.
  if (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST &&
      GetCapture() != nullptr) {
    return false;
  }
  return IsHeldInput(message.message);
}

void MeasuredDelivery::Hold(const MSG& message) {
  first_.Turns().RunInTurn(
      [message] { PostMessageW(message.hwnd, message.message, message.wParam, message.lParam); });
}

void MeasuredDelivery::Start() {
  if (holding_) return;
  holding_ = true;
  if (tHolders.empty()) {
    tHook = SetWindowsHookExW(WH_GETMESSAGE, &MeasuredDelivery::GetMessageHook, nullptr,
                              GetCurrentThreadId());
  }
  tHolders.push_back(this);
  RefreshCursor(window_);
}

void MeasuredDelivery::Stop() {
  if (!holding_) return;
  holding_ = false;
  tHolders.erase(std::remove(tHolders.begin(), tHolders.end(), this), tHolders.end());
  if (tHolders.empty() && tHook) {
    UnhookWindowsHookEx(tHook);
    tHook = nullptr;
  }
}

void MeasuredDelivery::Finish() {
  if (!first_.Turns().ReadyToFinish()) return;
  // Input posted while measuring may still be queued behind the answer: it
  // is held too, so that it runs after the held input before it.
  for (const MessageRange& range : kHeldInput) TakeHeldMessages(range);
  // The drops that waited their turn too.
  TakeHeldMessages(MessageRange{kQueuedMessage, kQueuedMessage});
  Stop();
  // The handler, then the held input posted again in order.
  first_.Turns().Finish();
  if (first_.Turns().Busy()) Start();
  RefreshCursor(window_);
}

LRESULT CALLBACK MeasuredDelivery::GetMessageHook(int code, WPARAM removal, LPARAM lParam) {
  if (code == HC_ACTION && (removal & PM_REMOVE)) {
    MSG& message = *reinterpret_cast<MSG*>(lParam);
    for (MeasuredDelivery* delivery : tHolders) {
      if (delivery->Holds(message)) {
        if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
          // Esc: the user waits no longer for the files still unanswered.
          delivery->first_.Turns().PassOver();
        } else {
          delivery->Hold(message);
        }
        // Whoever retrieved it dispatches nothing.
        message.message = WM_NULL;
        break;
      }
    }
  }
  return CallNextHookEx(tHook, code, removal, lParam);
}

LRESULT CALLBACK MeasuredDelivery::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = WindowOwner<MeasuredDelivery>(hwnd, message, lParam);
  if (self && message == kMeasuredMessage) {
    self->Finish();
    return 0;
  }
  if (self && message == kQueuedMessage) {
    auto it = self->queued_.find(static_cast<std::uint64_t>(wParam));
    if (it != self->queued_.end()) {
      std::function<void()> drop = std::move(it->second);
      self->queued_.erase(it);
      drop();
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace vimbo::win32
