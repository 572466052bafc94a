// A plain model of the window's controls. It follows the forms rules the
// handlers rely on: a slider raises its change only when its value really
// changes, and writing a text box's text runs its change handler at once.
// The platform shows this model; handlers never touch a toolkit class.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/color_code.h"
#include "core/text.h"

namespace vimbo {

// Places and sizes in twips, relative to the window's client area.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The platform's default button-text colour, as a system colour value.
constexpr ColorValue kButtonTextColor = static_cast<ColorValue>(0x80000012u);

struct Font {
  Text face;  // empty: the platform's default font
  float points = 0;
  bool bold = false;
  bool italic = false;
  int charset = 128;
};

enum class Align { Left, Center };

struct Control {
  std::string name;
  Rect rect;
  bool visible = true;
  bool enabled = true;
};

struct Slider : Control {
  std::int16_t min = 0;
  std::int16_t max = 255;
  std::int16_t smallChange = 1;
  std::int16_t largeChange = 16;
  std::function<void()> Change;

  std::int16_t Value() const { return value_; }
  // Sets the value; raises Change only when the value really changes.
  void SetValue(std::int16_t v) {
    if (v == value_) return;
    value_ = v;
    if (Change) Change();
  }
  // Design-time value: no change is raised.
  void InitValue(std::int16_t v) { value_ = v; }

 private:
  std::int16_t value_ = 0;
};

struct TextBox : Control {
  bool multiLine = false;
  Align align = Align::Left;
  std::function<void()> Change;

  const Text& GetText() const { return text_; }
  // Writing the text runs the change handler at once, nested in the writer.
  void SetText(const Text& t) {
    text_ = t;
    if (Change) Change();
  }
  // The same as writing the text followed by more: the change handler runs
  // once. Only the added characters are copied, so building a long text
  // line by line stays linear.
  void AppendText(TextView more) {
    text_ += more;
    if (Change) Change();
  }
  // The same as AppendText for what write adds at the end of the text; it
  // must only add. The change handler runs once, after write.
  template <typename Write>
  void AppendWith(Write&& write) {
    write(text_);
    if (Change) Change();
  }
  // Room for a text of this length, so a long text built in steps is not
  // moved as it grows.
  void ReserveText(std::size_t length) { text_.reserve(length); }
  void InitText(const Text& t) { text_ = t; }

 private:
  Text text_;
};

struct Label : Control {
  Text caption;
  ColorValue backColor = 0;
  ColorValue foreColor = 0;
  Font font;
  Align align = Align::Left;
};

struct Button : Control {
  Text caption;
  Font font;
};

struct ListBox : Control {
  Text toolTip;
  std::vector<Text> items;
  int listIndex = -1;  // the selected entry, -1 for none
  void Clear() {
    items.clear();
    listIndex = -1;
  }
  void AddItem(const Text& item) { items.push_back(item); }
  void ReserveItems(std::size_t count) { items.reserve(count); }
};

// An image control. picture is the file shown (empty: no picture).
struct Image : Control {
  bool stretch = false;
  Text picture;
  // Sizes in twips; a fractional twip survives, as the measured size needs.
  float width = 0;
  float height = 0;
  // Raised at every load (also of the same file): the file may have
  // changed on disk, so a view decodes it again.
  unsigned loads = 0;
};

struct Shape : Control {
  ColorValue backColor = 0;
};

struct MenuItem {
  std::string name;
  Text caption;  // "&" marks the access key; "-" is a separator line
  bool checked = false;
  bool enabled = true;
  bool visible = true;
  std::vector<MenuItem*> items;  // sub-menu, in order
  std::function<void()> Click;   // empty: the item only closes the menu

  bool IsSeparator() const { return caption == u"-"; }
};

}  // namespace vimbo
