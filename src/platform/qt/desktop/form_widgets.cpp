/*
 * Adapts Qt's widgets to the input rules of the form: mouse events are accepted here so they stay
 * off the window, and what the user did leaves through callbacks that may be unset. DropListBox
 * lets QListWidget change the selection first and then compares or reads the selected row to
 * decide whether to report it. Selection changes made by code bypass these event handlers and so
 * stay silent. ValueBox paints itself from its stored text and alignment, while SliderBar
 * translates keys into slider actions.
 */
#include "platform/qt/desktop/form_widgets.h"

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

namespace vimbo::qt {

// The attribute stops Qt from offering an ignored mouse event to the parent, which covers events
// that a widget here does not accept itself.
void KeepMouse(QWidget* widget) { widget->setAttribute(Qt::WA_NoMousePropagation); }

void FormLabel::mousePressEvent(QMouseEvent* event) {
  // The test is needed because calling an empty std::function throws.
  if (pressed) pressed(event);
  event->accept();
}

void FormLabel::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void FormLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (doubleClicked) doubleClicked(event);
  event->accept();
}

ValueBox::ValueBox(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setFocusPolicy(Qt::NoFocus);
  setContextMenuPolicy(Qt::PreventContextMenu);
  KeepMouse(this);
}

void ValueBox::setText(const QString& text) {
  // Setting the same text again costs no repaint, so showing the whole model repeatedly is cheap.
  if (text == text_) return;
  text_ = text;
  update();
}

void ValueBox::setAlignment(Qt::Alignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  update();
}

void ValueBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Only the enabled state picks the colour group; an inactive window does not change the box's
  // colours.
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  painter.fillRect(contentsRect(), palette().color(group, QPalette::Base));
  painter.setPen(palette().color(group, QPalette::Text));
  painter.setFont(font());
  painter.drawText(contentsRect(), static_cast<int>(alignment_) | Qt::TextSingleLine, text_);
  drawFrame(&painter);
}

SliderBar::SliderBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  setTracking(false);
  setFocusPolicy(Qt::StrongFocus);
  setInvertedControls(false);
  setContextMenuPolicy(Qt::PreventContextMenu);
  KeepMouse(this);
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
      QScrollBar::keyPressEvent(event);
      return;
  }
  // The action keeps the position within the slider's range and commits the value at once, even
  // though tracking is off; at an end of the range nothing changes and no change is signalled.
  triggerAction(action);
  event->accept();
}

void SliderBar::mousePressEvent(QMouseEvent* event) {
  // Other buttons are accepted but never reach QScrollBar, which could otherwise step or jump on
  // them.
  if (event->button() == Qt::LeftButton) QScrollBar::mousePressEvent(event);
  event->accept();
}

void SliderBar::mouseReleaseEvent(QMouseEvent* event) {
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
  setSortingEnabled(false);
  setDragEnabled(false);
  // A drop of many thousand entries is laid out a batch at a time between
  // events, so the window keeps answering meanwhile.
  setLayoutMode(QListView::Batched);
  setBatchSize(500);
  setAcceptDrops(true);
  // Drags over a scroll area arrive at its viewport, so that has to accept drops as well as the
  // list itself.
  viewport()->setAcceptDrops(true);
  setContextMenuPolicy(Qt::PreventContextMenu);
  // The list's own scroll bars have no menu either.
  verticalScrollBar()->setContextMenuPolicy(Qt::PreventContextMenu);
  horizontalScrollBar()->setContextMenuPolicy(Qt::PreventContextMenu);
  KeepMouse(this);
}

void DropListBox::dragEnterEvent(QDragEnterEvent* event) {
  if (dragOver) {
    // A drag-enter event is also a drag-move event, so one handler decides both. Refusing it here
    // would keep the later move and drop events from coming.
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
  // Qt keeps the current entry and the selection apart: an entry can have the keyboard position
  // without being selected, and that counts as none here.
  return item != nullptr && item->isSelected() ? currentRow() : -1;
}

// Callers take the row before the base class handles the event and pass it in afterwards. Going
// from 2 to 3 reports 3; staying on 2, or losing the selection (-1), reports nothing.
void DropListBox::ReportIfMoved(int before) {
  const int after = SelectedRow();
  if (after >= 0 && after != before && selected) selected(after);
}

void DropListBox::focusInEvent(QFocusEvent* event) {
  // The view makes its first entry current when it takes the focus without
  // one; nobody selected it, so it goes again.
  const QModelIndex before = currentIndex();
  QListWidget::focusInEvent(event);
  // NoUpdate moves only the current entry and leaves the selection alone. If there was none
  // before, the invalid index makes the list have no current entry again.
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
        // Returning at once keeps the same move from being reported a second time by
        // ReportIfMoved.
        selected(SelectedRow());
        return;
      }
      break;
    default:
      break;
  }
  // Reached by the other keys, such as letters that search the list and may move the selection,
  // and by moving keys that leave nothing selected.
  ReportIfMoved(before);
}

void DropListBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    QListWidget::mousePressEvent(event);
    // A press on the empty area below the entries reports nothing, even if an entry is still
    // selected. The selected row is tested too, because a press with Control held can deselect the
    // entry under the pointer.
    if (indexAt(event->position().toPoint()).isValid() && SelectedRow() >= 0 && selected) {
      selected(SelectedRow());
    }
  }
  event->accept();
}

void DropListBox::mouseMoveEvent(QMouseEvent* event) {
  const int before = SelectedRow();
  QListWidget::mouseMoveEvent(event);
  // Dragging the pressed button from row 2 over 3 to 4 reports 3 and then 4, once each; movement
  // within one row is silent.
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
  // After a press that selected row 4, the second press finds 4 before and after and stays silent.
  // For other buttons the base class is skipped, so the rows are equal as well.
  ReportIfMoved(before);
  event->accept();
}

void DropListBox::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

ShapeBox::ShapeBox(QWidget* parent) : QWidget(parent) {
  // Mouse events pass through to the window beneath, which is how a press on the background shape
  // reaches the window's own handlers.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // A plain QWidget child draws nothing by itself; this fills it with the background colour of its
  // palette.
  setAutoFillBackground(true);
}

}  // namespace vimbo::qt
