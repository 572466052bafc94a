// The program's one window: its fields, its controls as a plain model, and
// every handler. Platforms deliver events by calling the handlers (or by
// setting a slider's value) and then show the model.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/image_tags.h"
#include "core/text.h"
#include "platform/platform.h"
#include "platform/tray_icon_data.h"
#include "tray/tray_window.h"
#include "ui/controls.h"
#include "ui/structure.h"

namespace vimbo {

// The scratch values several handlers use in turn: empty, a text or an
// integer.
using Variant = std::variant<std::monostate, Text, std::int16_t, std::int32_t>;
Text VariantText(const Variant& v);

// Data dropped on the list: the formats it offers and its file list.
constexpr int vbCFFiles = 15;
struct DataObject {
  bool hasFiles = false;
  std::vector<Text> Files;  // full paths, in drop order
  bool GetFormat(int format) const { return format == vbCFFiles && hasFiles; }
};

// The files DropList_OLEDragDrop measures for this data, in drop order: a
// platform may measure them ahead, off the window's thread.
std::vector<Text> PicturePathsOf(const DataObject& Data);

// The files DropList_Click measures with the entry at index selected: that
// entry, when it names a picture.
std::vector<Text> SelectedPicturePaths(const ListBox& list, int index);

class frmColor final : public TrayWindow {
 public:
  explicit frmColor(Platform& platform);
  ~frmColor();
  frmColor(const frmColor&) = delete;
  frmColor& operator=(const frmColor&) = delete;

  // Fields, in this order.
  Text RRGGBB;
  Text RR;
  Text GG;
  Text BB;
  std::int32_t ColorRGBSet = 0;
  Variant Temp;
  Variant SearchString;
  Variant SearchChar;
  Variant MyPos;
  NotifyIconData TrayIconData{};

  // The window's own properties.
  Text Caption;
  ColorValue BackColor = 0;
  // Client area at start, twips. The width never changes.
  int ScaleWidth = 0;
  int ScaleHeight = 0;
  // Outer height in twips, title bar included, once code has set it; until
  // then (0) the client area keeps its design height.
  float Height = 0;
  bool Visible = false;
  bool Unloaded = false;
  WindowHandle hWnd = 0;
  IconHandle Icon = 0;

  // Controls, in design order (front to back).
  Button cmdMode;
  ListBox DropList;
  Button cmdCopy;
  TextBox TXTGreen;
  TextBox TXTBlue;
  TextBox TXTRed;
  Slider G_HScroll;
  Slider B_HScroll;
  Slider R_HScroll;
  TextBox TXTCopy;
  Label Label3;
  Image Image2;
  Label Label2;
  Image Image1;
  Label lbl_G;
  Label lbl_B;
  Label lbl_R;
  Label Label1;
  Shape Shape1;

  // The pop-up menu tree.
  MenuItem mnuPopup, mnuMode, mnuOption, mnuColorHojyo, mnuColorHojyoNashi, mnuCOLORcolor,
      mnuBGCOLOR, mnuFONTcolor, mnuIMGhojyo, mnuIMGdouitu, mnuIMGdou, mnuIMGup, mnuIMGdown,
      MenuSeparator2, mnuVimbo, mnuUsed, mnuCOLOR, mnuColor1, mnuUserIMG, mnuIMG1, mnuMouse,
      mnuMouseD, mnuMouse2, mnuMouse3, mnuKaihatu, mnuKaihatu1, mnuKenri, mnuKenri1, mnuSite,
      mnuWebVimboDownload, mnuMail, mnuVer;

  Platform& platform() override { return platform_; }

  // Forms runtime.
  void Show() override;
  void Hide();
  // Unloads the window: runs Form_Unload, then takes the window down.
  void Unload() override;

  // Colour code.
  void R_HScroll_Change();
  void G_HScroll_Change();
  void B_HScroll_Change();
  void TXTRed_Change();
  void TXTGreen_Change();
  void TXTBlue_Change();
  void MakeColorCode();
  void MakeColorValue();
  void PaintColor();
  void cmdCopy_Click();

  // Start-up.
  void Form_Load();

  // Modes and menu commands.
  void mnuMode_Click();
  void cmdMode_Click();
  void EnterImageMode();
  void EnterColorMode();
  void mnuColorHojyoNashi_Click();
  void mnuCOLORcolor_Click();
  void mnuBGCOLOR_Click();
  void mnuFONTcolor_Click();
  void mnuIMGdouitu_Click();
  void mnuIMGdou_Click();
  void mnuIMGup_Click();
  void mnuIMGdown_Click();
  void Form_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y);
  void Label1_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y);
  void Label2_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y);
  void mnuVer_Click();
  void mnuWebVimboDownload_Click();
  void mnuMail_Click();

  // Tray residency.
  void Form_DblClick();
  void Label1_DblClick();
  void Label2_DblClick();
  void Label3_DblClick();
  void Form_Unload(std::int16_t& Cancel);

  // Drop list and preview.
  void DropList_OLEDragOver(const DataObject& Data, std::int32_t& Effect, std::int16_t Button,
                            std::int16_t Shift, float X, float Y, std::int16_t State);
  void DropList_OLEDragDrop(const DataObject& Data, std::int32_t& Effect, std::int16_t Button,
                            std::int16_t Shift, float X, float Y);
  void DropList_Click();

 private:
  void SliderChange(Slider& slider, TextBox& valueBox);
  void PopupIfRightButton(std::int16_t Button);
  // Sets the group's check marks for choosing item number (0 the plain
  // item) and stores the chosen number under the group's key.
  void StoreOption(MenuItem* const (&group)[4], int number, const Text& key);
  void ColorOptionCommand(int number);
  void ImageOptionCommand(int number);
  void ShowPreview(const Text& path, PictureSize fitted);
  // Loads a file into an image control; on failure the control is left as
  // it was and nothing is given.
  std::optional<PictureSize> LoadPictureInto(Image& image, const Text& path);
  void Design();

  Platform& platform_;
};

}  // namespace vimbo
