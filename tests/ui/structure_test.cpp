// The window's structure as the platforms read it: the design order and
// where each press on each surface goes.
#include "ui/structure.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "form_fixture.h"

namespace vimbo {
namespace {

// The list covers the letter labels, sliders and value boxes whole while it
// shows, and nothing while it is hidden.
TEST_F(FormTest, TheShownListCoversTheSliderRows) {
  Load();
  const auto coveredNames = [this] {
    std::set<std::string> names;
    for (const DesignControl& c : DesignOrder(form)) {
      if (CoveredByList(form, *c.control)) names.insert(c.control->name);
    }
    return names;
  };
  EXPECT_TRUE(coveredNames().empty());
  form.DropList.visible = true;
  EXPECT_EQ(coveredNames(),
            (std::set<std::string>{"R_HScroll", "G_HScroll", "B_HScroll", "TXTRed", "TXTGreen",
                                   "TXTBlue", "lbl_R", "lbl_G", "lbl_B"}));
}

TEST_F(FormTest, DesignOrderListsEveryControlOnceFrontToBack) {
  std::vector<std::string> names;
  for (const DesignControl& c : DesignOrder(form)) names.push_back(c.control->name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "cmdMode", "DropList", "cmdCopy", "TXTGreen", "TXTBlue", "TXTRed",
                       "G_HScroll", "B_HScroll", "R_HScroll", "TXTCopy", "Label3", "Image2",
                       "Label2", "Image1", "lbl_G", "lbl_B", "lbl_R", "Label1", "Shape1"}));
  // The list, text boxes, sliders and buttons lie in front of the labels,
  // images and the shape.
  bool behind = false;
  for (const DesignControl& c : DesignOrder(form)) {
    const bool input = c.kind == ControlKind::Button || c.kind == ControlKind::List ||
                       c.kind == ControlKind::TextBox || c.kind == ControlKind::Slider;
    if (!input) behind = true;
    EXPECT_FALSE(input && behind) << c.control->name;
  }
  std::set<std::string> neverShown;
  for (const DesignControl& c : DesignOrder(form)) {
    if (c.neverShown) neverShown.insert(c.control->name);
  }
  EXPECT_EQ(neverShown, (std::set<std::string>{"cmdCopy", "TXTCopy", "Image1"}));
}

TEST_F(FormTest, OnlyThePushButtonsTakeClicks) {
  Load();
  EXPECT_EQ(ClickHandlerOf(form, form.Label1), nullptr);
  EXPECT_EQ(ClickHandlerOf(form, form.DropList), nullptr);
  // The mode button switches to image mode; the copy button copies.
  (form.*ClickHandlerOf(form, form.cmdMode))();
  EXPECT_TRUE(form.DropList.visible);
  platform.clipboardLog.clear();
  (form.*ClickHandlerOf(form, form.cmdCopy))();
  EXPECT_FALSE(platform.clipboardLog.empty());
}

TEST_F(FormTest, ScreenReadersNameEveryControlAUserMeets) {
  const std::map<std::string, Text> names = {
      {"cmdMode", u"＋"},
      {"DropList", u"ｴｸｽﾌﾟﾛｰﾗなどからここに画像ﾌｧｲﾙをﾄﾞﾗｯｸﾞして下さい。"},
      {"cmdCopy", u"コピー"},
      {"TXTRed", u"R"},
      {"TXTGreen", u"G"},
      {"TXTBlue", u"B"},
      {"R_HScroll", u"R"},
      {"G_HScroll", u"G"},
      {"B_HScroll", u"B"},
      {"Label1", u"ぬり～ぃ＋"},
      {"Label3", u"ヴィンボ/Vimbo"},
      {"lbl_R", u"R"},
      {"lbl_G", u"G"},
      {"lbl_B", u"B"},
  };
  Load();
  for (const DesignControl& c : DesignOrder(form)) {
    const auto named = names.find(c.control->name);
    if (c.control == &form.Label2) {
      // The footer is named by the text start-up writes.
      EXPECT_EQ(AccessibleName(form, *c.control), form.Label2.caption);
      EXPECT_FALSE(form.Label2.caption.empty());
    } else if (named != names.end()) {
      EXPECT_EQ(AccessibleName(form, *c.control), named->second) << c.control->name;
    } else {
      EXPECT_TRUE(AccessibleName(form, *c.control).empty()) << c.control->name;
    }
  }
}

struct SurfaceCase {
  const char* surface;  // empty: the window's own background
  bool rightPressOpensMenu;
  bool doubleClickHides;
};

class PressRouteTest : public FormTest, public testing::WithParamInterface<SurfaceCase> {
 protected:
  const MouseHandlers* Handlers() {
    const std::string name = GetParam().surface;
    if (name.empty()) return &kFormMouse;
    for (const DesignControl& c : DesignOrder(form)) {
      if (c.control->name == name) return MouseHandlersOf(form, *c.control);
    }
    return nullptr;
  }
};

TEST_P(PressRouteTest, RightPressesAndLeftDoubleClicksReachTheirHandlers) {
  Load();
  const MouseHandlers* handlers = Handlers();
  const bool takesPresses = handlers != nullptr;
  EXPECT_EQ(takesPresses, GetParam().rightPressOpensMenu || GetParam().doubleClickHides);
  if (!takesPresses) return;

  // A right double-click is a second right press; a left press opens
  // nothing.
  DeliverPress(form, *handlers, false, vbLeftButton, 0, 10, 10);
  DeliverPress(form, *handlers, false, vbRightButton, 0, 10, 10);
  DeliverPress(form, *handlers, true, vbRightButton, 0, 10, 10);
  DeliverPress(form, *handlers, false, 0, 0, 10, 10);
  EXPECT_EQ(platform.menusShown.size(), GetParam().rightPressOpensMenu ? 2u : 0u);
  EXPECT_TRUE(form.Visible);

  DeliverPress(form, *handlers, true, vbLeftButton, 0, 10, 10);
  EXPECT_EQ(form.Visible, !GetParam().doubleClickHides);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PressRouteTest,
    testing::Values(SurfaceCase{"", true, true}, SurfaceCase{"Label1", true, true},
                    SurfaceCase{"Label2", true, true}, SurfaceCase{"Label3", false, true},
                    SurfaceCase{"lbl_R", false, false}, SurfaceCase{"Image2", false, false}));

}  // namespace
}  // namespace vimbo
