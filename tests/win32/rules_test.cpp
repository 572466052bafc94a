// The Win32 layer's own rules: the tray record and the menu.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/menu.h"
#include "platform/win32/win32_platform.h"

namespace vimbo::win32 {
namespace {

TEST(NotifyIconDataTest, FillsTheWideRecordFromTheProgramsRecord) {
  NotifyIconData data;
  // Deliberately not the size of NOTIFYICONDATAW: the conversion must put in the wide structure's
  // own size instead of copying this one.
  data.cbSize = 88;
  data.hWnd = 0x00012345;
  data.uFlags = 7;
  data.uCallbackMessage = 1280;
  data.hIcon = 0x00BEEF;
  const std::string tip = ToUtf8(u"Vimbo Color/ヴィンボぬり～ぃ");
  // One byte more than the text, to bring the terminator along.
  std::memcpy(data.szTip, tip.c_str(), tip.size() + 1);

  const NOTIFYICONDATAW nid = ToNotifyIconData(data);
  EXPECT_EQ(nid.cbSize, sizeof(NOTIFYICONDATAW));
  EXPECT_EQ(nid.hWnd, reinterpret_cast<HWND>(0x00012345));
  EXPECT_EQ(nid.uID, 0u);
  // The three flags are 1, 2 and 4, which together make the 7 set above.
  EXPECT_EQ(nid.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  EXPECT_EQ(nid.uCallbackMessage, 1280u);
  EXPECT_EQ(nid.hIcon, reinterpret_cast<HICON>(0x00BEEF));
  EXPECT_EQ(std::wstring(nid.szTip), L"Vimbo Color/ヴィンボぬり～ぃ");

  // A record never filled stays empty, so the shell finds nothing by it.
  EXPECT_EQ(ToNotifyIconData(NotifyIconData{}).cbSize, 0u);
}

std::wstring MenuText(HMENU menu, UINT position) {
  wchar_t text[128] = {};
  GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
  return text;
}

TEST(PopupMenuTest, BuildsTheTreeWithCaptionsChecksAndSeparators) {
  // The tree links items by plain pointers, so they must stay alive while commands is in use.
  MenuItem root, mode, option, plain, colored, separator, hidden, info;
  mode.caption = u"ｲﾒｰｼﾞﾓｰﾄﾞ";
  mode.checked = true;
  option.caption = u"オプション(&O)";
  plain.caption = u"\"RGB値\"";
  plain.checked = true;
  colored.caption = u"color=\"RGB値\"";
  colored.enabled = false;
  separator.caption = u"-";
  hidden.caption = u"hidden";
  hidden.visible = false;
  info.caption = u"info";
  option.items = {&plain, &colored};
  root.items = {&mode, &option, &separator, &hidden, &info};

  std::vector<const MenuItem*> commands;
  HMENU menu = BuildPopupMenu(root, commands);
  ASSERT_NE(menu, nullptr);
  // Five items less the hidden one. The hidden item leaves no gap, so "info" moves up to position
  // 3.
  EXPECT_EQ(GetMenuItemCount(menu), 4);
  EXPECT_EQ(MenuText(menu, 0), L"ｲﾒｰｼﾞﾓｰﾄﾞ");
  EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_CHECKED);
  EXPECT_EQ(MenuText(menu, 1), L"オプション(&O)");
  HMENU sub = GetSubMenu(menu, 1);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(MenuText(sub, 0), L"\"RGB値\"");
  EXPECT_TRUE(GetMenuState(sub, 0, MF_BYPOSITION) & MF_CHECKED);
  EXPECT_TRUE(GetMenuState(sub, 1, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(menu, 2, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(MenuText(menu, 3), L"info");

  // Every leaf item can be chosen: its identifier is its place plus one.
  ASSERT_EQ(commands.size(), 4u);
  // The leaves are listed depth first: mode, plain, colored, info. The submenu's parent and the
  // separator take no place, so info, at index 3, has identifier 4.
  EXPECT_EQ(commands[0], &mode);
  EXPECT_EQ(commands[3], &info);
  EXPECT_EQ(GetMenuItemID(menu, 3), 4u);
  // Destroys the submenu as well, so sub needs no call of its own.
  DestroyMenu(menu);
}

}  // namespace
}  // namespace vimbo::win32
