// The platform services against the real system: registry, clipboard,
// pictures through WIC, and the window procedure put in front of a window's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "platform/win32/paths.h"
#include "test_platform.h"

namespace vimbo::win32 {
namespace {

using test::ClipboardText;
using test::kTestKey;
using test::TempFolder;
using test::TestOptions;

// Each test gets a fixture of its own. The platform is built first, as a member, and SetUp clears
// the key after that, so tests start with no stored settings.
class SettingsTest : public testing::Test {
 protected:
  // Clearing the key here as well as in TearDown covers a run that was stopped before it could
  // tidy up. The result is ignored because the key may well not exist.
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey); }
  Win32Platform platform{GetModuleHandleW(nullptr), TestOptions()};
};

TEST_F(SettingsTest, StoresStringsUnderTheKeyAndReadsThemBack) {
  EXPECT_EQ(platform.ReadSetting(u"ColorMode", u"0"), u"0");  // no key at all yet
  platform.WriteSetting(u"ColorMode", u"2");
  platform.WriteSetting(u"IMGMode", u"ﾃﾞｨﾚｸﾄﾘ");
  EXPECT_EQ(platform.ReadSetting(u"ColorMode", u"0"), u"2");
  EXPECT_EQ(platform.ReadSetting(u"IMGMode", u"0"), u"ﾃﾞｨﾚｸﾄﾘ");

  // The value is read back with the plain registry functions, so a fault shared by WriteSetting
  // and ReadSetting cannot hide itself.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kTestKey, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  DWORD type = 0;
  wchar_t value[8] = {};
  // The registry counts in bytes, not characters: the buffer offers 16, and L"2" with its
  // terminator needs 4.
  DWORD bytes = sizeof value;
  EXPECT_EQ(
      RegQueryValueExW(key, L"ColorMode", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes),
      ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(value, L"2");
}

TEST_F(SettingsTest, AValueOfAnotherTypeReadsAsNothingStored) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // A DWORD holding 3 must not come back as the text "3"; the caller's default is expected
  // instead.
  const DWORD number = 3;
  RegSetValueExW(key, L"ColorMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                 sizeof number);
  // An expandable string is text too, yet only plain REG_SZ counts as stored. The array's size
  // includes the terminating null.
  const wchar_t expandable[] = L"%TEMP%";
  RegSetValueExW(key, L"IMGMode", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expandable),
                 sizeof expandable);
  RegCloseKey(key);
  EXPECT_EQ(platform.ReadSetting(u"ColorMode", u"0"), u"0");
  EXPECT_EQ(platform.ReadSetting(u"IMGMode", u"0"), u"0");
  // Here the key exists and only the value is absent, unlike the first test, where the key itself
  // was missing.
  EXPECT_EQ(platform.ReadSetting(u"Missing", u"0"), u"0");
}

// Another program holding the clipboard open for a while.
class ClipboardHolder {
 public:
  // The constructor returns only once the thread has tried to open the clipboard, so a test never
  // races the start of the hold. The clipboard is opened and closed on that same thread.
  explicit ClipboardHolder(std::chrono::milliseconds hold)
      : thread_([this, hold] {
          // The clipboard is held by a window: the system tells openers
          // apart by their windows.
          HWND owner =
              CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
          opened_ = OpenClipboard(owner) != FALSE;
          // Setting the flag after opened_ is written publishes that plain bool to the
          // constructing thread, which reads it only after seeing the flag.
          ready_.store(true);
          std::this_thread::sleep_for(hold);
          if (opened_) CloseClipboard();
          DestroyWindow(owner);
        }) {
    while (!ready_.load()) std::this_thread::yield();
  }
  // Joining waits out the rest of the hold, so the clipboard is free again once the holder's block
  // has ended.
  ~ClipboardHolder() { thread_.join(); }
  bool opened() const { return opened_; }

 private:
  std::atomic<bool> ready_{false};
  bool opened_ = false;
  // Declared last because members are initialised in this order: the thread uses ready_ and
  // opened_ at once, and both must already have their values.
  std::thread thread_;
};

TEST(ClipboardTest, HoldsTheExactTextAsUnicode) {
  Win32Platform platform(GetModuleHandleW(nullptr), TestOptions());
  // Line breaks, quotation marks, kanji and half-width kana in one text: any passage through a
  // narrow code page or a change of line ends would show in the comparison.
  const Text text = u"\r\n<A HREF=\"写真 ｶﾅ.jpg\">\r\n末尾";
  platform.ClearClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  platform.SetClipboardText(text);
  EXPECT_EQ(ClipboardText(), Wide(text));
  // Empty text is still text on the clipboard. ClipboardText would give nullopt, not an empty
  // string, if no Unicode text were there.
  platform.SetClipboardText(u"");
  EXPECT_EQ(ClipboardText(), L"");
}

TEST(ClipboardTest, WaitsBrieflyForAnotherProgramToLetGo) {
  Win32Platform platform(GetModuleHandleW(nullptr), TestOptions());
  {
    ClipboardHolder holder(std::chrono::milliseconds(60));
    ASSERT_TRUE(holder.opened());
    // Called while the other thread still holds the clipboard for up to 60 ms, so a single attempt
    // would normally fail.
    platform.SetClipboardText(u"\"#818080\"");
  }
  EXPECT_EQ(ClipboardText(), L"\"#818080\"");
}

TEST(ClipboardTest, GivesUpQuietlyWhenTheClipboardStaysHeld) {
  Win32Platform::Options options = TestOptions();
  // Three tries 10 ms apart keep each call to a few tens of milliseconds, far below the 400 ms
  // hold.
  options.clipboardTries = 3;
  options.clipboardPauseMs = 10;
  Win32Platform platform(GetModuleHandleW(nullptr), options);
  platform.SetClipboardText(u"before");
  {
    ClipboardHolder holder(std::chrono::milliseconds(400));
    ASSERT_TRUE(holder.opened());
    const auto start = std::chrono::steady_clock::now();
    platform.ClearClipboard();
    platform.SetClipboardText(u"after");
    // The bound lies under the hold time, so passing means the calls gave up rather than waited
    // for the release.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
  }
  // The old text survives only if neither the clearing nor the new text got through.
  EXPECT_EQ(ClipboardText(), L"before");
}

class PictureTest : public testing::Test {
 protected:
  TempFolder folder;
  PictureLoader loader;

  std::optional<PictureSize> Measure(const std::wstring& name) {
    return loader.Measure(folder.Path(name));
  }
};

// A failed ASSERT leaves only this helper, not the calling test, so later checks still run. It
// also keeps an empty optional from being dereferenced below.
void ExpectSize(const std::optional<PictureSize>& picture, float width, float height) {
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, width);
  EXPECT_EQ(picture->height, height);
}

TEST_F(PictureTest, MeasuresEachKindInTwipsFromItsHeader) {
  test::WriteBmp(folder.Path(L"a.bmp"), 64, 48);
  test::WriteBmp(folder.Path(L"top-down.bmp"), 30, 20, true);
  // The logical screen counts, not the one-pixel frame in it.
  test::WriteGif(folder.Path(L"a.gif"), 640, 480);
  test::WriteJpeg(folder.Path(L"写真 ｶﾅ.jpg"), 40, 30);
  // One pixel is 15 twips (1440 to the inch at 96 pixels to the inch), so 64 by 48 gives 960 by
  // 720.
  ExpectSize(Measure(L"a.bmp"), 960, 720);
  // A top-down bitmap carries a negative height in its header; the measured one must be positive,
  // 20 * 15 = 300.
  ExpectSize(Measure(L"top-down.bmp"), 450, 300);
  ExpectSize(Measure(L"a.gif"), 9600, 7200);
  ExpectSize(Measure(L"写真 ｶﾅ.jpg"), 600, 450);
}

TEST_F(PictureTest, AQuarterTurnInTheExifOrientationSwapsTheSides) {
  // These four values exchange rows and columns, so the stored 40 by 30 is shown as 30 by 40: 450
  // by 600 twips.
  for (int orientation : {5, 6, 7, 8}) {
    test::WriteJpeg(folder.Path(L"turned.jpg"), 40, 30, orientation);
    ExpectSize(Measure(L"turned.jpg"), 450, 600);
  }
  // These values only mirror the picture or turn it by half, which leaves width and height as
  // stored.
  for (int orientation : {1, 2, 3, 4}) {
    test::WriteJpeg(folder.Path(L"upright.jpg"), 40, 30, orientation);
    ExpectSize(Measure(L"upright.jpg"), 600, 450);
  }
}

TEST_F(PictureTest, WhatIsNotAReadablePictureGivesNone) {
  test::WriteBytes(folder.Path(L"damaged.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 0x00});
  test::WriteBytes(folder.Path(L"text.gif"), {'h', 'e', 'l', 'l', 'o'});
  // The header is well formed but one side is zero, which must give no size rather than a width of
  // 0.
  test::WriteGif(folder.Path(L"zero.gif"), 0, 480);
  // A PNG is not among the three kinds, whatever its name says.
  test::WriteBytes(
      folder.Path(L"png.bmp"),
      {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I',  'H',  'D',  'R', 0,
       0,    0,   1,   0,   0,    0,    1,    8,    2, 0, 0, 0,    0x90, 0x77, 0x53, 0xDE});
  EXPECT_FALSE(Measure(L"damaged.jpg"));
  EXPECT_FALSE(Measure(L"text.gif"));
  EXPECT_FALSE(Measure(L"zero.gif"));
  EXPECT_FALSE(Measure(L"png.bmp"));
  EXPECT_FALSE(Measure(L"missing.jpg"));
  // Goes to the loader directly, since the fixture's Measure would put the folder in front and
  // make the path non-empty.
  EXPECT_FALSE(loader.Measure(L""));
}

// The bitmap must not be selected into another device context. A point outside it yields
// CLR_INVALID, whose red and blue are both 255, so neither Reddish nor Bluish accepts it.
COLORREF PixelAt(HBITMAP bitmap, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF color = GetPixel(dc, x, y);
  // Taking the bitmap out again before the context goes lets the caller delete it afterwards.
  SelectObject(dc, old);
  DeleteDC(dc);
  return color;
}

// JPEG is lossy and the preview is scaled, so colours are judged by wide margins; a blend of red
// and blue in equal parts passes neither test.
bool Reddish(COLORREF c) { return GetRValue(c) > 180 && GetBValue(c) < 80; }
bool Bluish(COLORREF c) { return GetBValue(c) > 180 && GetRValue(c) < 80; }

TEST_F(PictureTest, PreviewIsDecodedUprightAtTheSizeShown) {
  // Left half red, right half blue, stored turned: orientation 6 shows the
  // stored left half at the top, orientation 8 at the bottom.
  test::WriteJpeg(folder.Path(L"six.jpg"), 80, 40, 6);
  test::WriteJpeg(folder.Path(L"eight.jpg"), 80, 40, 8);
  test::WriteJpeg(folder.Path(L"plain.jpg"), 80, 40);
  for (const wchar_t* name : {L"six.jpg", L"eight.jpg", L"plain.jpg"}) {
    const bool turned = std::wstring(name) != L"plain.jpg";
    // The stored 80 by 40 becomes 40 by 80 when turned, so 30 by 60 and 60 by 30 both keep the
    // proportions.
    const int width = turned ? 30 : 60, height = turned ? 60 : 30;
    HBITMAP preview = loader.DecodePreview(folder.Path(name), width, height);
    ASSERT_NE(preview, nullptr) << name;
    BITMAP info{};
    GetObjectW(preview, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, width);
    EXPECT_EQ(info.bmHeight, height);
    // Samples lie 5 pixels in from opposite ends, well away from the middle where scaling and
    // compression mix the two colours. Turned pictures are compared top to bottom, the plain one
    // left to right.
    const COLORREF first =
        turned ? PixelAt(preview, width / 2, 5) : PixelAt(preview, 5, height / 2);
    const COLORREF second =
        turned ? PixelAt(preview, width / 2, height - 5) : PixelAt(preview, width - 5, height / 2);
    if (std::wstring(name) == L"eight.jpg") {
      EXPECT_TRUE(Bluish(first) && Reddish(second)) << name;
    } else {
      EXPECT_TRUE(Reddish(first) && Bluish(second)) << name;
    }
    // The caller owns the bitmap DecodePreview returns and has to delete it.
    DeleteObject(preview);
  }
  EXPECT_EQ(loader.DecodePreview(folder.Path(L"missing.jpg"), 10, 10), nullptr);
}

TEST_F(PictureTest, APreviewNeedingMoreThanTheMemoryLimitIsRefusedBeforeDecoding) {
  // 154 bytes whose header claims 50000 by 50000 pixels: it measures, but
  // decoding it would take gigabytes.
  test::WriteBmpClaiming(folder.Path(L"huge.bmp"), 50000, 50000, false);
  // Measuring needs only the header: 50000 * 15 = 750000 twips a side.
  ExpectSize(Measure(L"huge.bmp"), 750000, 750000);
  EXPECT_EQ(loader.DecodePreview(folder.Path(L"huge.bmp"), 200, 150), nullptr);

  // Whole run-length pictures of a few bytes each, at the limit and just
  // over it: the codec would decode either.
  struct Case {
    int width, height;
    bool previewed;
  };
  // Widened to 64 bits before multiplying, so the product cannot overflow an int if the limit is
  // raised.
  const std::uint64_t limit = std::uint64_t{kPreviewAllocationLimitMb} * 1024 * 1024;
  // At 4 bytes a pixel, 4096 by 4096 takes 67108864 bytes, exactly 64 MB, and is still allowed;
  // one more column adds 16384 bytes and is refused.
  const Case cases[] = {{2000, 1500, true}, {4096, 4096, true}, {4097, 4096, false}};
  static_assert(4096u * 4096u * 4u == 64u * 1024u * 1024u);
  for (const Case& c : cases) {
    // Ties the table to the limit constant: changing the constant so that a case falls on the
    // other side fails here, not as a puzzling preview result.
    ASSERT_EQ(std::uint64_t(c.width) * std::uint64_t(c.height) * 4 <= limit, c.previewed);
    test::WriteBmpClaiming(folder.Path(L"runs.bmp"), c.width, c.height, true);
    // The requested size is the same small one each time, so the source picture's size decides.
    HBITMAP preview = loader.DecodePreview(folder.Path(L"runs.bmp"), 200, 150);
    EXPECT_EQ(preview != nullptr, c.previewed) << c.width << " by " << c.height;
    if (preview) DeleteObject(preview);
  }
}

struct LongPathCase {
  std::wstring path;
  std::wstring extended;
};

TEST(LongPathTest, OnlyPathsTooLongForTheOrdinaryFunctionsTakeTheExtendedForm) {
  // 120 + 1 + 120 + 1 + 40 + 4 = 286 characters, already beyond MAX_PATH (260) before any drive or
  // server is added.
  const std::wstring deep = std::wstring(120, L'a') + L"\\" + std::wstring(120, L'b') + L"\\" +
                            std::wstring(40, L'c') + L".bmp";
  std::wstring slashed = L"C:/" + deep;
  for (wchar_t& c : slashed) {
    if (c == L'\\') c = L'/';
  }
  const LongPathCase cases[] = {
      {L"C:\\short\\a.bmp", L"C:\\short\\a.bmp"},
      {L"C:\\" + deep, L"\\\\?\\C:\\" + deep},
      // The extended form is taken as it stands: it must be normalised first.
      {slashed, L"\\\\?\\C:\\" + deep},
      {L"C:\\x\\..\\" + deep, L"\\\\?\\C:\\" + deep},
      {L"\\\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + deep},
      {L"\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + deep},
  };
  for (const LongPathCase& c : cases) {
    // ExtendedLengthPath must also leave alone what is already extended, or the prefix would be
    // doubled.
    EXPECT_EQ(ExtendedLengthPath(c.path), c.extended) << c.path.size();
  }
}

TEST_F(PictureTest, APictureDeeperThanMaxPathIsMeasuredAndPreviewed) {
  // Folders made and removed through the extended form, which always works.
  std::vector<std::wstring> folders;
  std::wstring path = folder.Path(L"");
  // The loop puts a backslash before each name, so the one ending the folder's path is dropped
  // first.
  path.pop_back();
  // Three names of 90 characters with their separators add 273, which passes MAX_PATH however
  // short the temporary folder's path is.
  for (wchar_t name : {L'a', L'b', L'c'}) {
    path += L"\\" + std::wstring(90, name);
    folders.push_back(L"\\\\?\\" + path);
    ASSERT_TRUE(CreateDirectoryW(folders.back().c_str(), nullptr));
  }
  const std::wstring picture = path + L"\\deep.bmp";
  ASSERT_GE(picture.size(), static_cast<std::size_t>(MAX_PATH));
  test::WriteBmp(L"\\\\?\\" + picture, 64, 48);
  // The loader gets the ordinary path without the prefix; finding the file is its own task.
  ExpectSize(loader.Measure(picture), 960, 720);
  HBITMAP preview = loader.DecodePreview(picture, 32, 24);
  EXPECT_NE(preview, nullptr);
  if (preview) DeleteObject(preview);
  DeleteFileW((L"\\\\?\\" + picture).c_str());
  // Deepest first, after the picture itself: RemoveDirectoryW removes only empty directories.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryW(it->c_str());
}

// ShellOpen with the shell replaced by a recorder: what would be handed over.
class ShellOpenTest : public testing::Test {
 protected:
  void SetUp() override {
    test::WriteBytes(folder.Path(L"メモ.txt"), {'m'});
    // A directory with a text file's name, to show that the extension alone does not make a target
    // a file.
    CreateDirectoryW(folder.Path(L"folder.txt").c_str(), nullptr);
    Win32Platform::Options options = TestOptions();
    options.shellExecute = [this](HWND owner, const std::wstring& target) -> std::intptr_t {
      handed.push_back(target);
      owners.push_back(owner);
      // The shell reports success with values above 32; this one is recognisable when ShellOpen
      // passes it back.
      return 42;
    };
    platform = std::make_unique<Win32Platform>(GetModuleHandleW(nullptr), options);
  }
  void TearDown() override { RemoveDirectoryW(folder.Path(L"folder.txt").c_str()); }

  TempFolder folder;
  std::unique_ptr<Win32Platform> platform;
  std::vector<std::wstring> handed;
  std::vector<HWND> owners;
};

TEST_F(ShellOpenTest, AddressesAndExistingLocalFilesAreHandedOver) {
  const std::wstring memo = folder.Path(L"メモ.txt");
  std::wstring slashed = memo;
  for (wchar_t& c : slashed) {
    if (c == L'\\') c = L'/';
  }
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"http://example.com/index.htm", L"http://example.com/index.htm"},
      {L"HTTPS://example.com/INDEX.HTML", L"HTTPS://example.com/INDEX.HTML"},
      {L"MailTo:support@example.com?subject=「ぬり～ぃ」バグ報告.意見等",
       L"MailTo:support@example.com?subject=「ぬり～ぃ」バグ報告.意見等"},
      // A quotation mark cannot end the address in the browser's command line.
      {L"http://example.com/\" --new-window \"a.htm",
       L"http://example.com/%22 --new-window %22a.htm"},
      {memo, memo},
      {slashed, memo},
  };
  for (const auto& [target, expected] : cases) {
    // Emptied for each case, so the comparison also proves that exactly one target was handed
    // over.
    handed.clear();
    EXPECT_EQ(platform->ShellOpen(0x1234, FromWide(target)), 42) << target;
    EXPECT_EQ(handed, std::vector<std::wstring>{expected}) << target;
  }
  // The handle is only recorded, never used, so it need not belong to a real window.
  EXPECT_EQ(owners.back(), ToHwnd(0x1234));
}

TEST_F(ShellOpenTest, AnythingElseIsNotHandedOverAndGivesFileNotFound) {
  const std::wstring refused[] = {
      L"",
      folder.Path(L"missing.txt"),
      folder.Path(L"folder.txt"),
      L"\\\\server\\share\\notes.txt",
      L"//server/share/notes.txt",
      L"\\\\?\\UNC\\server\\share\\notes.txt",
      L"ms-msdt:/id PCWDiagnostic /skip force /param \"IT_RebrowseForFile=a.htm\"",
      L"search-ms:query=notes&crumb=location:\\\\server\\share.txt",
      L"file:///" + folder.Path(L"メモ.txt"),
      L"javascript:alert(1)//.htm",
  };
  // Several of these end in .txt or .htm, so the ending must not be enough to let a target
  // through.
  for (const std::wstring& target : refused) {
    EXPECT_EQ(platform->ShellOpen(0, FromWide(target)), SE_ERR_FNF) << target;
  }
  EXPECT_TRUE(handed.empty());
}

TEST(InstanceTest, AMutexThisCopyMayNotOpenCountsAsRunning) {
  Win32Platform::Options options = TestOptions();
  // A suffix of its own keeps this mutex apart from the plain test name that other platforms in
  // the process use.
  options.instanceName += L".Instance";
  Win32Platform first(GetModuleHandleW(nullptr), options);
  EXPECT_FALSE(first.PreviousInstanceRunning());
  Win32Platform second(GetModuleHandleW(nullptr), options);
  EXPECT_TRUE(second.PreviousInstanceRunning());

  // A first copy at a higher integrity level: its mutex exists, but this
  // copy is denied every access to it (an empty access list grants none).
  ACL empty{};
  ASSERT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
  SECURITY_DESCRIPTOR denyAll{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&denyAll, SECURITY_DESCRIPTOR_REVISION));
  // The list is present but empty, which denies everyone; a null list in its place would grant
  // everyone access.
  ASSERT_TRUE(SetSecurityDescriptorDacl(&denyAll, TRUE, &empty, FALSE));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &denyAll, FALSE};
  options.instanceName += L".Denied";
  // The creator receives a working handle whatever the access list says. It stays open until after
  // the check, because a named mutex vanishes with its last handle.
  HANDLE elevated = CreateMutexW(&attributes, FALSE, options.instanceName.c_str());
  ASSERT_NE(elevated, nullptr);
  Win32Platform denied(GetModuleHandleW(nullptr), options);
  EXPECT_TRUE(denied.PreviousInstanceRunning());
  CloseHandle(elevated);
}

// The window procedure chain, with a plain window standing in for the
// program's window.
LRESULT CALLBACK OwnProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Adding wParam to the answer shows both that this procedure was reached and that the argument
  // arrived intact.
  if (message == WM_APP + 1) return 4242 + static_cast<LRESULT>(wParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

struct Seen {
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
};
// A window procedure is a bare function pointer with no room for context, so the test shares its
// state with ProgramProc through these globals.
std::vector<Seen> g_seen;
Win32Platform* g_platform = nullptr;
WndProcFn g_previous = nullptr;

LResult ProgramProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                    std::intptr_t lParam) {
  g_seen.push_back({message, wParam, lParam});
  if (message == WM_APP + 2) return 7;  // kept from the window's own procedure
  // Everything else goes on to the procedure that was in place before, and its result is returned
  // as the window's answer.
  return g_platform->CallWindowProcA(g_previous, window, message, wParam, lParam);
}

TEST(WindowProcTest, TheProgramsProcedureSeesEveryMessageFirstAndPassesItOn) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = OwnProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VimboProcTest";
  RegisterClassW(&windowClass);
  HWND hwnd = CreateWindowW(L"VimboProcTest", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            windowClass.hInstance, nullptr);
  ASSERT_NE(hwnd, nullptr);
  Win32Platform platform(GetModuleHandleW(nullptr), TestOptions());
  g_platform = &platform;

  // An index other than GWL_WNDPROC must be turned down with nullptr, leaving the window's
  // procedure in place.
  EXPECT_EQ(platform.SetWindowLongA(ToHandle32(hwnd), -16, &ProgramProc), nullptr);
  g_previous = platform.SetWindowLongA(ToHandle32(hwnd), GWL_WNDPROC, &ProgramProc);
  ASSERT_NE(g_previous, nullptr);
  g_seen.clear();
  // 4242 + 3 = 4245 can come only from OwnProc, so the message went through the whole chain and
  // back.
  EXPECT_EQ(SendMessageW(hwnd, WM_APP + 1, 3, -5), 4245);
  // OwnProc would pass this message to DefWindowProcW, which returns 0 for it; 7 shows that
  // ProgramProc kept it.
  EXPECT_EQ(SendMessageW(hwnd, WM_APP + 2, 0, 0), 7);
  ASSERT_GE(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].message, static_cast<std::uint32_t>(WM_APP + 1));
  EXPECT_EQ(g_seen[0].wParam, 3u);
  EXPECT_EQ(g_seen[0].lParam, -5);
  // A wide window stays wide: text passes unchanged.
  EXPECT_TRUE(IsWindowUnicode(hwnd));
  SetWindowTextW(hwnd, L"ヴィンボ");
  wchar_t text[16] = {};
  GetWindowTextW(hwnd, text, 16);
  EXPECT_STREQ(text, L"ヴィンボ");

  g_seen.clear();
  // Destruction still sends messages through ProgramProc, which uses g_platform, so the pointer is
  // cleared only afterwards.
  DestroyWindow(hwnd);
  ASSERT_FALSE(g_seen.empty());
  // WM_NCDESTROY is the last message a window receives; seeing it shows the procedure stayed in
  // front to the very end.
  EXPECT_EQ(g_seen.back().message, static_cast<std::uint32_t>(WM_NCDESTROY));
  g_platform = nullptr;
}

}  // namespace
}  // namespace vimbo::win32
