// The widgets that show the window's controls. None passes mouse input on
// to the window (see KeepMouse), so a press reaches the window's background
// only where nothing but the background shape lies, as the design has it.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QWidget>
#include <functional>

class QDragMoveEvent;
class QDropEvent;
class QMouseEvent;

namespace vimbo::qt {

// Mouse input on the widget, handled or not, goes no further.
void KeepMouse(QWidget* widget);

// A label or picture frame: presses and double-clicks go to its handlers
// (when it has any) and never on to the window.
class FormLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void(QMouseEvent*)> pressed;
  std::function<void(QMouseEvent*)> doubleClicked;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A one-line value box that only shows its text (the boxes are disabled):
// a thin sunken frame and no inner margins, so three digits fit the
// designed width in the font of controls without one (DefaultControlFont).
// Disabled, it keeps the toolkit's disabled colours, its text darkened (or
// lightened) as far as it takes to be readable: it is the window's only
// read-out of the colour. Screen readers see its text through its
// accessible interface (a read-only text), and hear when it changes.
class ValueBox : public QFrame {
 public:
  explicit ValueBox(QWidget* parent);
  QString text() const { return text_; }
  void setText(const QString& text);
  Qt::Alignment alignment() const { return alignment_; }
  void setAlignment(Qt::Alignment alignment);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

// A horizontal slider: committed values only (never while the thumb is
// dragged), keyboard focus, the keys of a horizontal scroll bar (Right, Down
// and PageDown increase; Left, Up and PageUp decrease; Home and End go to
// the ends), no menu of its own, the left button only. With the keyboard
// focus its thumb carries a frame in the highlight colour. Screen readers
// read and set its value; while it is hidden (covered by the list) they
// cannot change it, as no key or press can.
class SliderBar : public QScrollBar {
 public:
  explicit SliderBar(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The drop list: selection with the left button or the keyboard; drags over
// it and drops on it go to the handlers. Only the user selects: a press on
// an entry (also the one already selected), a drag of the pressed button
// onto another entry or a key that moves the selection reports the entry
// through selected; taking the focus, filling the list or showing a
// selection from code reports nothing and makes no entry current.
class DropListBox : public QListWidget {
 public:
  explicit DropListBox(QWidget* parent);
  std::function<void(QDragMoveEvent*)> dragOver;
  std::function<void(QDropEvent*)> dropped;
  std::function<void(int row)> selected;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // The selected row, -1 for none.
  int SelectedRow() const;
  void ReportIfMoved(int before);
};

// The background shape: a filled rectangle that takes no mouse input.
class ShapeBox : public QWidget {
 public:
  explicit ShapeBox(QWidget* parent);
};

}  // namespace vimbo::qt
