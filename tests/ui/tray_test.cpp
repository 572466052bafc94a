// The tray record, the window procedure, hiding and leaving.
#include <cstring>

#include "form_fixture.h"
#include "tray/Module1.h"

namespace vimbo {
namespace {

using memory::MemoryPlatform;

// The same number the start-up test expects in uCallbackMessage, so a message sent with it reaches
// the window procedure as one from the tray icon, with the mouse message in lParam.
constexpr std::uint32_t kCallback = 1280;

TEST_F(FormTest, StartAddsTheTrayIconAndInstallsTheWindowProcedure) {
  Load();
  ASSERT_EQ(platform.notifyCalls.size(), 1u);
  const NotifyIconData& d = platform.notifyCalls[0].data;
  EXPECT_EQ(platform.notifyCalls[0].message, NIM_ADD);
  EXPECT_EQ(d.cbSize, 88u);
  EXPECT_EQ(d.hWnd, MemoryPlatform::kWindowHandle);
  EXPECT_EQ(d.uID, 0u);
  // NIF_MESSAGE (1) + NIF_ICON (2) + NIF_TIP (4) = 7: the callback message, icon and tip are all
  // marked as valid.
  EXPECT_EQ(d.uFlags, 7u);
  EXPECT_EQ(d.uCallbackMessage, 1280u);
  EXPECT_EQ(d.hIcon, MemoryPlatform::kIconHandle);
  EXPECT_STREQ(d.szTip, "Vimbo Color/ヴィンボぬり～ぃ");
  EXPECT_TRUE(platform.trayIconPresent);
  EXPECT_EQ(platform.currentProc, &Module1::WindowProc);
  EXPECT_EQ(Module1::PrevWndProc, &MemoryPlatform::OwnWindowProc);
}

TEST_F(FormTest, EveryOtherMessageReachesTheOwnProcedureUnchanged) {
  Load();
  // In the rows that use kCallback, lParam is the mouse message: 512 is a move, 514 a left
  // release. The last row sends 516, WM_RBUTTONDOWN, as the message itself, which must not raise
  // the exit question.
  struct Case {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  };
  // Mouse moves, releases, double-clicks and the middle button on the icon
  // do nothing; any other message is only passed on.
  const Case cases[] = {{kCallback, 0, 512}, {kCallback, 0, 514}, {kCallback, 0, 515},
                        {kCallback, 0, 517}, {kCallback, 0, 519}, {kCallback, 7, 0},
                        {15, 3, 4},          {0x0203, 1, 2},      {516, 0, 0}};
  // Hidden first, so that a message wrongly taken for a left press would show in the Visible check
  // at the end.
  form.Hide();
  for (const Case& c : cases) {
    EXPECT_EQ(platform.SendMessage(c.message, c.wParam, c.lParam), MemoryPlatform::kOwnProcResult);
    ASSERT_FALSE(platform.ownProcCalls.empty());
    const auto& got = platform.ownProcCalls.back();
    EXPECT_EQ(got.window, MemoryPlatform::kWindowHandle);
    EXPECT_EQ(got.message, c.message);
    EXPECT_EQ(got.wParam, c.wParam);
    EXPECT_EQ(got.lParam, c.lParam);
  }
  // One call per case: a message passed on twice would still match back() above, but not this
  // count.
  EXPECT_EQ(platform.ownProcCalls.size(), std::size(cases));
  EXPECT_FALSE(form.Visible);
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(FormTest, MessagesForAWindowWithoutFormArePassedOn) {
  Load();
  // A right press would raise the exit question for the form's own window; with a handle no form
  // belongs to, it must raise none.
  EXPECT_EQ(Module1::WindowProc(0x1234, kCallback, 0, WM_RBUTTONDOWN),
            MemoryPlatform::kOwnProcResult);
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(FormTest, LeftPressOnTheIconShowsTheWindow) {
  Load();
  form.Label3_DblClick();
  EXPECT_FALSE(form.Visible);
  EXPECT_EQ(platform.SendMessage(kCallback, 0, WM_LBUTTONDOWN), MemoryPlatform::kOwnProcResult);
  EXPECT_TRUE(form.Visible);
  platform.SendMessage(kCallback, 0, WM_LBUTTONDOWN);  // already shown: stays shown
  EXPECT_TRUE(form.Visible);
  EXPECT_EQ(platform.ownProcCalls.size(), 2u);
}

TEST_F(FormTest, DoubleClicksOnTheFourSurfacesHide) {
  Load();
  for (void (frmColor::*handler)() : {&frmColor::Form_DblClick, &frmColor::Label1_DblClick,
                                      &frmColor::Label2_DblClick, &frmColor::Label3_DblClick}) {
    // Shown again each round, because the handler before it left the window hidden and the check
    // would otherwise prove nothing.
    form.Show();
    (form.*handler)();
    EXPECT_FALSE(form.Visible);
    EXPECT_TRUE(platform.trayIconPresent);
  }
}

TEST_F(FormTest, ExitQuestionCancelKeepsTheProgram) {
  Load();
  form.Hide();
  // Set before the press, because the question is asked and answered inside SendMessage.
  platform.messageAnswers = {IDCANCEL};
  EXPECT_EQ(platform.SendMessage(kCallback, 0, WM_RBUTTONDOWN), MemoryPlatform::kOwnProcResult);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text, u"ヴィンボ/Vimbo　 ぬり～ぃ　を終了します。");
  // MB_SYSTEMMODAL (4096) + MB_OKCANCEL (1).
  EXPECT_EQ(platform.messages[0].style, 4097);
  EXPECT_FALSE(form.Visible);  // asked without showing the window
  EXPECT_FALSE(form.Unloaded);
  EXPECT_TRUE(platform.trayIconPresent);
}

TEST_F(FormTest, ExitQuestionOkUnloadsAndRemovesTheIcon) {
  Load();
  platform.messageAnswers = {IDOK};
  platform.SendMessage(kCallback, 0, WM_RBUTTONDOWN);
  EXPECT_TRUE(form.Unloaded);
  EXPECT_EQ(platform.unloadedWindows, std::vector<WindowHandle>{MemoryPlatform::kWindowHandle});
  EXPECT_FALSE(platform.trayIconPresent);
  ASSERT_EQ(platform.notifyCalls.size(), 2u);
  EXPECT_EQ(platform.notifyCalls[1].message, NIM_DELETE);
  // Compared byte for byte, so the record must stay unchanged between adding and deleting,
  // including what follows the tip's ending NUL.
  EXPECT_EQ(0, std::memcmp(&platform.notifyCalls[1].data, &platform.notifyCalls[0].data,
                           sizeof(NotifyIconData)));
  // The window is gone: the message is not passed on.
  EXPECT_TRUE(platform.ownProcCalls.empty());
}

TEST_F(FormTest, CloseBoxUnloadsOnce) {
  Load();
  form.Unload();
  form.Unload();
  EXPECT_FALSE(platform.trayIconPresent);
  EXPECT_EQ(platform.unloadedWindows.size(), 1u);
  // One add and one delete; the second Unload must not send another delete.
  EXPECT_EQ(platform.notifyCalls.size(), 2u);
}

}  // namespace
}  // namespace vimbo
