/*
 * Implements the widgets the window is built from and what screen readers learn about two of them.
 * Each widget takes its mouse input, passes what matters to an optional std::function handler, and
 * accepts the event so that the window never sees it. The value box and the slider install one
 * accessibility factory from their constructors; Qt then calls it to wrap such a widget in an
 * interface that reads the live widget and keeps no copy. In the list, the handlers compare the
 * selected row before and after the base class has acted, to tell a selection made by the user
 * from other changes.
 */
#include "platform/qt/desktop/form_widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include "core/contrast.h"

namespace vimbo::qt {
namespace {

// Readable text has a contrast of at least 4.5 with its background, a mark
// on a control at least 3 with the control (the Web's accessibility
// guidelines).
constexpr double kTextContrast = 4.5;
constexpr double kMarkContrast = 3.0;

ColorValue ToColorValue(const QColor& color) {
  return ComposeColorValue(color.red(), color.green(), color.blue());
}

// Goes through the model's colour value, which carries red, green and blue only, so any
// transparency is lost. The vimbo:: in the call names the core's function, not this one.
QColor WithContrast(const QColor& color, const QColor& against, double ratio) {
  const ColorValue value = vimbo::WithContrast(ToColorValue(color), ToColorValue(against), ratio);
  return QColor(RedOf(value), GreenOf(value), BlueOf(value));
}

// A value box as a screen reader sees it: a read-only text box (as the
// platform's disabled text boxes are), whose text is the value shown.
class ValueBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ValueBoxAccessible(ValueBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

  // Qt finds the text interface only through this call. The cast must come before the conversion
  // to void*, because with two base classes the text part lies at another address than the object
  // itself.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    return state;
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return Box()->text();
    return QAccessibleWidget::text(kind);
  }

  // The end offset is exclusive: 1 to 3 of "255" gives "55".
  QString text(int startOffset, int endOffset) const override {
    return Box()->text().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return int(Box()->text().size()); }

  // Works out again where paintEvent puts the text, since Qt's drawing reports no positions. A
  // change to the alignment, font or margins there has to be made here too, or a reader's
  // highlight drifts off the digits.
  QRect characterRect(int offset) const override {
    const QString shown = Box()->text();
    if (offset < 0 || offset >= shown.size()) return QRect();
    const QFontMetrics metrics(Box()->font(), Box());
    const QRect inside = Box()->contentsRect();
    const int width = metrics.horizontalAdvance(shown);
    // Centred text starts after half the spare width: 24 pixels of text in 40 start 8 pixels in.
    const int left = Box()->alignment() & Qt::AlignHCenter
                         ? inside.left() + (inside.width() - width) / 2
                         : inside.left();
    const QRect glyph(left + metrics.horizontalAdvance(shown.left(offset)),
                      inside.top() + (inside.height() - metrics.height()) / 2,
                      metrics.horizontalAdvance(shown.at(offset)), metrics.height());
    // Accessibility works in screen coordinates; moving the corner is enough, as the size stays
    // the same.
    return QRect(Box()->mapToGlobal(glyph.topLeft()), glyph.size());
  }

  // Tries each character's rectangle in turn, with the point in screen coordinates like the
  // rectangles. This measures the text again for every character, which is fine for a few digits.
  int offsetAtPoint(const QPoint& point) const override {
    for (int i = 0; i < characterCount(); ++i) {
      if (characterRect(i).contains(point)) return i;
    }
    return -1;
  }

  // Nothing in it can be selected or edited.
  void selection(int, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  void scrollToSubstring(int, int) override {}
  // The whole text is reported as a single run without formatting.
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
  }

 private:
  // The cast holds because AccessibleFor creates this interface only for a ValueBox.
  ValueBox* Box() const { return static_cast<ValueBox*>(widget()); }
};

// A slider as a screen reader sees it: a scroll bar with its value, which
// the reader may set or step as the keys do. A slider the list covers is
// out of the user's reach, and out of the reader's too: it takes nothing.
class SliderBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit SliderBarAccessible(SliderBar* bar) : QAccessibleWidget(bar, QAccessible::ScrollBar) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return QString::number(Bar()->value());
    return QAccessibleWidget::text(kind);
  }

  QVariant currentValue() const override { return Bar()->value(); }
  void setCurrentValue(const QVariant& value) override {
    // setValue keeps the number within the slider's range, so a reader's value beyond an end lands
    // on that end.
    if (Reachable()) Bar()->setValue(value.toInt());
  }
  QVariant maximumValue() const override { return Bar()->maximum(); }
  QVariant minimumValue() const override { return Bar()->minimum(); }
  QVariant minimumStepSize() const override { return Bar()->singleStep(); }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (Reachable()) names << increaseAction() << decreaseAction();
    return names;
  }
  // Checks again whether the slider can be reached, because it may have been covered since the
  // reader fetched the action names. A step refused this way goes to the base class like any other
  // name.
  void doAction(const QString& name) override {
    if (name == increaseAction() && Reachable()) {
      Bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (name == decreaseAction() && Reachable()) {
      Bar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else {
      QAccessibleWidget::doAction(name);
    }
  }

 private:
  SliderBar* Bar() const { return static_cast<SliderBar*>(widget()); }
  // isHidden tells whether the slider itself was hidden; unlike isVisible, it does not change
  // merely because the window around it is not showing.
  bool Reachable() const { return !Bar()->isHidden() && Bar()->isEnabled(); }
};

// Goes by the object's real type and not by the class name passed in: the two classes declare no
// Q_OBJECT, so Qt would name them after their Qt base classes. Null leaves the object to Qt's
// other factories. Qt keeps and deletes the interface returned.
QAccessibleInterface* AccessibleFor(const QString&, QObject* object) {
  if (auto* box = dynamic_cast<ValueBox*>(object)) return new ValueBoxAccessible(box);
  if (auto* bar = dynamic_cast<SliderBar*>(object)) return new SliderBarAccessible(bar);
  return nullptr;
}

}  // namespace

void KeepMouse(QWidget* widget) { widget->setAttribute(Qt::WA_NoMousePropagation); }

// The event is accepted after the handler has run, so even a handler that ignores it cannot send
// it on to the window.
void FormLabel::mousePressEvent(QMouseEvent* event) {
  if (pressed) pressed(event);
  event->accept();
}

void FormLabel::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

// Qt sends the second press of a double-click as this event, so pressed runs once for a
// double-click, not twice.
void FormLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (doubleClicked) doubleClicked(event);
  event->accept();
}

void InstallAccessibleInterfaces() {
  // The static's initializer runs once, however many boxes and sliders are made.
  static const bool installed = [] {
    QAccessible::installFactory(&AccessibleFor);
    return true;
  }();
  static_cast<void>(installed);
}

ValueBox::ValueBox(QWidget* parent) : QFrame(parent) {
  InstallAccessibleInterfaces();
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setFocusPolicy(Qt::NoFocus);
  setContextMenuPolicy(Qt::PreventContextMenu);
  KeepMouse(this);
}

void ValueBox::setText(const QString& text) {
  if (text == text_) return;
  // The event must be built while text_ still holds the old text, and sent after the new one is
  // stored, so that a reader asking back gets what was announced. Offset 0 reports the whole text
  // as replaced. Equal text returns above and announces nothing.
  QAccessibleTextUpdateEvent changed(this, 0, text_, text);
  text_ = text;
  update();
  QAccessible::updateAccessibility(&changed);
}

void ValueBox::setAlignment(Qt::Alignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  update();
}

void ValueBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The group is chosen by hand so that an enabled box looks the same whether or not its window is
  // active.
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  const QColor back = palette().color(group, QPalette::Base);
  painter.fillRect(contentsRect(), back);
  // The contrast is measured against the very colour just filled in, so the text stays readable
  // under any palette.
  painter.setPen(WithContrast(palette().color(group, QPalette::Text), back, kTextContrast));
  painter.setFont(font());
  painter.drawText(contentsRect(), static_cast<int>(alignment_) | Qt::TextSingleLine, text_);
  drawFrame(&painter);
}

SliderBar::SliderBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  InstallAccessibleInterfaces();
  // Without tracking, valueChanged waits until a dragged thumb is released.
  setTracking(false);
  setFocusPolicy(Qt::StrongFocus);
  setInvertedControls(false);
  setContextMenuPolicy(Qt::PreventContextMenu);
  KeepMouse(this);
}

void SliderBar::paintEvent(QPaintEvent* event) {
  QScrollBar::paintEvent(event);
  if (!hasFocus()) return;
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect thumb =
      style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
  if (thumb.isEmpty()) return;
  QPainter painter(this);
  const QColor mark = WithContrast(palette().color(QPalette::Highlight),
                                   palette().color(QPalette::Button), kMarkContrast);
  // Two pixels wide, inside the thumb: the bar keeps its size.
  painter.setPen(QPen(mark, 2));
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on its path, so moving the path in by one pixel keeps both pixels inside:
  // for a thumb starting at x = 10 the line runs at 11 and covers 10 to 12. QRectF is used because
  // QRect's right edge lies one pixel short.
  painter.drawRect(QRectF(thumb).adjusted(1, 1, -1, -1));
}

void SliderBar::keyPressEvent(QKeyEvent* event) {
  SliderAction action = SliderNoAction;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      action = SliderSingleStepSub;
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      action = SliderSingleStepAdd;
      break;
    case Qt::Key_PageUp:
      action = SliderPageStepSub;
      break;
    case Qt::Key_PageDown:
      action = SliderPageStepAdd;
      break;
    case Qt::Key_Home:
      action = SliderToMinimum;
      break;
    case Qt::Key_End:
      action = SliderToMaximum;
      break;
    default:
      // Other keys are left to the base class, which also decides whether they are accepted; hence
      // the return before accept.
      QScrollBar::keyPressEvent(event);
      return;
  }
  triggerAction(action);
  event->accept();
}

void SliderBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) QScrollBar::mousePressEvent(event);
  event->accept();
}

void SliderBar::mouseReleaseEvent(QMouseEvent* event) {
  // The base class must see the release of each left press it was given, or the pressed arrow
  // would go on repeating.
  if (event->button() == Qt::LeftButton) QScrollBar::mouseReleaseEvent(event);
  event->accept();
}

void SliderBar::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double-click steps again, as a press does.
  if (event->button() == Qt::LeftButton) QScrollBar::mousePressEvent(event);
  event->accept();
}

DropListBox::DropListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Rows stay in the order they were added, so the row number given to selected keeps matching the
  // order of filling.
  setSortingEnabled(false);
  // With dragging off, moving the pressed button selects entries instead of starting a drag of
  // one.
  setDragEnabled(false);
  // A drop of many thousand entries is laid out a batch at a time between
  // events, so the window keeps answering meanwhile.
  setLayoutMode(QListView::Batched);
  // 10,000 entries are laid out in 20 batches.
  setBatchSize(500);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setContextMenuPolicy(Qt::PreventContextMenu);
  // The list's own scroll bars have no menu either.
  verticalScrollBar()->setContextMenuPolicy(Qt::PreventContextMenu);
  horizontalScrollBar()->setContextMenuPolicy(Qt::PreventContextMenu);
  KeepMouse(this);
}

// An enter event is also a move event, so dragOver answers both. The base class is not asked,
// since it would judge the drag by the formats its own model takes.
void DropListBox::dragEnterEvent(QDragEnterEvent* event) {
  if (dragOver) {
    dragOver(event);
  } else {
    event->ignore();
  }
}

void DropListBox::dragMoveEvent(QDragMoveEvent* event) {
  if (dragOver) {
    dragOver(event);
  } else {
    event->ignore();
  }
}

// The base class saw neither the enter nor the moves, so it has nothing to clear up here.
void DropListBox::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }

void DropListBox::dropEvent(QDropEvent* event) {
  if (dropped) {
    dropped(event);
  } else {
    event->ignore();
  }
}

int DropListBox::SelectedRow() const {
  const QListWidgetItem* item = currentItem();
  // Current and selected are separate states in Qt: an entry can be current without being
  // selected, and then counts as none.
  return item != nullptr && item->isSelected() ? currentRow() : -1;
}

void DropListBox::ReportIfMoved(int before) {
  const int after = SelectedRow();
  // Going from no selection (-1) to row 2 reports 2; staying on row 2, or losing the selection,
  // reports nothing.
  if (after >= 0 && after != before && selected) selected(after);
}

void DropListBox::focusInEvent(QFocusEvent* event) {
  // The view makes its first entry current when it takes the focus without
  // one; nobody selected it, so it goes again.
  const QModelIndex before = currentIndex();
  QListWidget::focusInEvent(event);
  // NoUpdate moves only the current entry and leaves the selection alone. If there was no current
  // entry, the saved index is invalid and setting it clears the current one.
  if (currentIndex() != before)
    selectionModel()->setCurrentIndex(before, QItemSelectionModel::NoUpdate);
}

void DropListBox::keyPressEvent(QKeyEvent* event) {
  const int before = SelectedRow();
  QListWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // A moving key reports the entry it lands on, also at either end of
      // the list, as the platform's list boxes do.
      if (SelectedRow() >= 0 && selected) {
        selected(SelectedRow());
        // Returning here keeps ReportIfMoved from reporting the same move again. Other keys do
        // reach it, such as a letter that jumps to a matching entry.
        return;
      }
      break;
    default:
      break;
  }
  ReportIfMoved(before);
}

void DropListBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    QListWidget::mousePressEvent(event);
    // The base class has to select first. The test for an entry under the pointer keeps a press on
    // the empty space below the last one from reporting the old selection again.
    if (indexAt(event->position().toPoint()).isValid() && SelectedRow() >= 0 && selected) {
      selected(SelectedRow());
    }
  }
  event->accept();
}

void DropListBox::mouseMoveEvent(QMouseEvent* event) {
  const int before = SelectedRow();
  QListWidget::mouseMoveEvent(event);
  // A drag reports an entry once as the selection reaches it, not at each movement within it.
  ReportIfMoved(before);
  event->accept();
}

void DropListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) QListWidget::mouseReleaseEvent(event);
  event->accept();
}

void DropListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double-click selects like a press, but reports
  // only an entry it moved the selection to.
  const int before = SelectedRow();
  if (event->button() == Qt::LeftButton) QListWidget::mousePressEvent(event);
  ReportIfMoved(before);
  event->accept();
}

void DropListBox::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

ShapeBox::ShapeBox(QWidget* parent) : QWidget(parent) {
  // Presses pass through to whatever lies beneath, which is how the window gets those on its
  // background.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Without this a plain child widget paints no background; with it Qt fills the shape from its
  // palette.
  setAutoFillBackground(true);
}

}  // namespace vimbo::qt
