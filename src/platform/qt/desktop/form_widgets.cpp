#include "platform/qt/desktop/form_widgets.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vimbo {

void KeepMouse(QWidget* widget) { widget->setAttribute(Qt::WA_NoMousePropagation); }

void FormLabel::mousePressEvent(QMouseEvent* event) {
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
  triggerAction(action);
  event->accept();
}

void SliderBar::mousePressEvent(QMouseEvent* event) {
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
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setContextMenuPolicy(Qt::PreventContextMenu);
  // The list's own scroll bars have no menu either.
  verticalScrollBar()->setContextMenuPolicy(Qt::PreventContextMenu);
  horizontalScrollBar()->setContextMenuPolicy(Qt::PreventContextMenu);
  KeepMouse(this);
}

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

void DropListBox::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }

void DropListBox::dropEvent(QDropEvent* event) {
  if (dropped) {
    dropped(event);
  } else {
    event->ignore();
  }
}

void DropListBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) QListWidget::mousePressEvent(event);
  event->accept();
}

void DropListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) QListWidget::mouseReleaseEvent(event);
  event->accept();
}

void DropListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) QListWidget::mousePressEvent(event);
  event->accept();
}

void DropListBox::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

ShapeBox::ShapeBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAutoFillBackground(true);
}

}  // namespace vimbo
