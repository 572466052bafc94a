/*
 * Mirrors the form's model in Qt widgets. The constructor makes one widget for each design control
 * that can be shown, and joins it to that control or to the form's handlers. User actions pass
 * through Deliver, which runs the handler and then Sync; list selections and drops first wait in
 * the platform's Delivery while their files are measured. Sync reads the whole model each time and
 * mostly writes only what differs, so it may be called at any moment once the widgets exist. The
 * form's Unloaded flag ends it all: handlers no longer run and Sync only hides the window.
 */
#include "platform/qt/desktop/color_window.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

#include "platform/qt/desktop/app_icon.h"
#include "platform/qt/desktop/conversions.h"
#include "platform/qt/desktop/preview_worker.h"
#include "platform/qt/desktop/x11_window.h"
#include "platform/qt/services/picture_loader.h"
#include "platform/qt/services/qt_text.h"
#include "ui/measured_events.h"

namespace vimbo::qt {
namespace {

// A small title bar and thin borders, until the window manager's own frame
// is known.
constexpr int kAssumedFrameHeight = 21;

// A label's text hangs from the top of its box, while BoxAlignment centres it vertically. Anything
// but Center counts as left.
Qt::Alignment LabelAlignment(Align align) {
  return (align == Align::Center ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
}

Qt::Alignment BoxAlignment(Align align) {
  return (align == Align::Center ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
}

// Asks isHidden, not isVisible: a child of a window not yet shown is never visible, though it may
// already be set to show with it.
void SetVisible(QWidget* widget, bool visible) {
  if (widget->isHidden() == visible) widget->setVisible(visible);
}

void SetGeometry(QWidget* widget, const QRect& place) {
  if (widget->geometry() != place) widget->setGeometry(place);
}

// Setting a palette makes the widget restyle and repaint, so equal colours leave early; Sync comes
// here after every handler.
void SetColors(QWidget* widget, const QColor& back, const QColor& fore) {
  QPalette palette = widget->palette();
  if (palette.color(QPalette::Window) == back && palette.color(QPalette::WindowText) == fore) {
    return;
  }
  palette.setColor(QPalette::Window, back);
  palette.setColor(QPalette::WindowText, fore);
  widget->setPalette(palette);
}

void SetFont(QWidget* widget, const Font& font) {
  const QFont wanted = ToQFont(font);
  if (widget->font() != wanted) widget->setFont(wanted);
}

void Name(QWidget* widget, const Control& control) {
  widget->setObjectName(QString::fromStdString(control.name));
}

// What a screen reader calls the control, from the window's structure.
void NameForScreenReaders(QWidget* widget, const frmColor& form, const Control& control) {
  const QString name = ToQString(AccessibleName(form, control));
  if (widget->accessibleName() != name) widget->setAccessibleName(name);
}

}  // namespace

ColorWindow::ColorWindow(frmColor& form, QtPlatform& platform)
    : QWidget(nullptr,
              Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      form_(form),
      platform_(platform),
      frameHeight_(kAssumedFrameHeight) {
  setWindowIcon(AppIcon());
  setFixedWidth(TwipsToPixels(form_.ScaleWidth));
  setFixedHeight(TwipsToPixels(form_.ScaleHeight));

  // Made from back to front: a later sibling lies in front of an earlier.
  const std::vector<DesignControl> order = DesignOrder(form_);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    // A control left out here gets no widget. Sync uses the shape, the image, the list and the
    // button without a null check, so the design must yield each of them.
    if (it->neverShown) continue;
    switch (it->kind) {
      case ControlKind::Shape:
        shape1_ = new ShapeBox(this);
        Name(shape1_, *it->control);
        break;
      case ControlKind::Label: {
        const auto* label = static_cast<const Label*>(it->control);
        labels_.push_back({MakeLabel(*label), label});
        // A label without handlers stays unwired; one with them hands its presses to Press through
        // the callbacks set in WireMouse.
        if (const MouseHandlers* mouse = MouseHandlersOf(form_, *label)) {
          WireMouse(labels_.back().widget, *mouse);
        }
        break;
      }
      case ControlKind::Image:
        image2_ = new FormLabel(this);
        Name(image2_, *it->control);
        image2_->setScaledContents(true);
        KeepMouse(image2_);
        preview_ = new PreviewWorker(this);
        // With the window as context object the lambda runs on the window's thread, the one where
        // a QPixmap may be made. A null picture empties the image.
        connect(preview_, &PreviewWorker::Decoded, this, [this](const QImage& picture) {
          if (picture.isNull()) {
            image2_->clear();
          } else {
            image2_->setPixmap(QPixmap::fromImage(picture));
          }
        });
        break;
      case ControlKind::Slider: {
        auto* slider = static_cast<Slider*>(it->control);
        auto* bar = new SliderBar(this);
        Name(bar, *slider);
        connect(bar, &QScrollBar::valueChanged, this, [this, slider](int value) {
          // The value fits 16 bits as long as the control's own limits do, since Sync gives the
          // bar the same range.
          Deliver([&] { slider->SetValue(static_cast<std::int16_t>(value)); });
        });
        sliders_.push_back({bar, slider});
        break;
      }
      case ControlKind::TextBox:
        boxes_.push_back({new ValueBox(this), static_cast<const TextBox*>(it->control)});
        Name(boxes_.back().widget, *it->control);
        break;
      case ControlKind::List:
        MakeDropList();
        break;
      case ControlKind::Button:
        MakeModeButton();
        break;
    }
  }

  // Tab order: the three sliders, the list, the mode button.
  setTabOrder(sliders_[0].widget, sliders_[2].widget);
  // The indices follow the order of creation, from back to front, so changing the stacking of the
  // sliders in the design changes which one each index means.
  setTabOrder(sliders_[2].widget, sliders_[1].widget);
  setTabOrder(sliders_[1].widget, dropList_);
  setTabOrder(dropList_, cmdMode_);

  // Registered only when every widget exists, because a Refresh from the platform runs Sync, which
  // touches them all.
  platform_.SetView(this);
  Sync();
}

ColorWindow::~ColorWindow() {
  // RunMeasured gives Delivery closures that hold this window, so they are cancelled before the
  // window goes.
  platform_.Delivery().Cancel();
  platform_.SetView(nullptr);
}

// Selection and drop go through RunMeasured and end in Sync. Drag-over calls the form directly, as
// its answer must be in the event before the callback returns, and it leaves the widgets as they
// are.
void ColorWindow::MakeDropList() {
  dropList_ = new DropListBox(this);
  Name(dropList_, form_.DropList);
  // A selected picture is measured first, off the window's thread.
  dropList_->selected = [this](int row) { RunMeasured(ListSelection(form_, row)); };
  dropList_->dragOver = [this](QDragMoveEvent* e) {
    // The handler looks at no data: converting a long file list at every
    // move would keep the drag source waiting until it gives up.
    const DataObject data;
    // Starts as the effects the source offers. What remains after the handler decides whether the
    // drag is accepted.
    std::int32_t effect = DropEffects(e->possibleActions());
    const std::int16_t state = e->type() == QEvent::DragEnter ? vbEnter : vbOver;
    if (!form_.Unloaded) {
      form_.DropList_OLEDragOver(data, effect, ButtonsCode(e->buttons()), ShiftCode(e->modifiers()),
                                 PixelsToTwips(e->position().x()), PixelsToTwips(e->position().y()),
                                 state);
    }
    // Unloaded is asked again because the handler itself may have unloaded the form; the drag is
    // then refused.
    if (!form_.Unloaded && (effect & vbDropEffectCopy)) {
      // Copy is set explicitly, since the proposed action may be a move, after which a source may
      // delete its files.
      e->setDropAction(Qt::CopyAction);
      e->accept();
    } else {
      e->ignore();
    }
  };
  dropList_->dropped = [this](QDropEvent* e) {
    // The contents are taken out now: the mime data belongs to the drag and cannot be relied on
    // once this callback has returned.
    DataObject data = DataObjectFromMime(e->mimeData());
    std::int32_t effect = DropEffects(e->possibleActions()) & vbDropEffectCopy;
    e->setDropAction(Qt::CopyAction);
    e->accept();
    // The handler may run after the event is gone, once its files are measured.
    RunMeasured(ListDrop(form_, std::move(data), effect, ButtonsCode(e->buttons()),
                         ShiftCode(e->modifiers()), PixelsToTwips(e->position().x()),
                         PixelsToTwips(e->position().y())));
  };
}

void ColorWindow::MakeModeButton() {
  cmdMode_ = new QPushButton(this);
  Name(cmdMode_, form_.cmdMode);
  KeepMouse(cmdMode_);
  if (const EventHandler click = ClickHandlerOf(form_, form_.cmdMode)) {
    connect(cmdMode_, &QPushButton::clicked, this,
            [this, click] { Deliver([&] { (form_.*click)(); }); });
  }
}

FormLabel* ColorWindow::MakeLabel(const Label& control) {
  auto* label = new FormLabel(this);
  Name(label, control);
  // Without this Qt would not paint the Window colour that SetColors puts in the palette.
  label->setAutoFillBackground(true);
  // Captions are shown letter for letter; with automatic detection one that holds tags could be
  // drawn as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  KeepMouse(label);
  return label;
}

void ColorWindow::WireMouse(FormLabel* label, const MouseHandlers& handlers) {
  // The lambdas keep a reference to the handlers, which must therefore live as long as the label.
  label->pressed = [this, &handlers](QMouseEvent* e) { Press(handlers, false, e); };
  label->doubleClicked = [this, &handlers](QMouseEvent* e) { Press(handlers, true, e); };
}

void ColorWindow::Press(const MouseHandlers& handlers, bool doubleClick, QMouseEvent* event) {
  const std::int16_t button = ButtonCode(event->button());
  // Asked before Deliver, so that a press nobody handles does not cost a Sync.
  if (!RunsHandler(handlers, doubleClick, button)) return;
  Deliver([&] {
    DeliverPress(form_, handlers, doubleClick, button, ShiftCode(event->modifiers()),
                 PixelsToTwips(event->position().x()), PixelsToTwips(event->position().y()));
  });
}

// Time may pass before the handler runs. Deliver therefore checks Unloaded at that moment, not
// when the event was queued.
void ColorWindow::RunMeasured(MeasuredEvent event) {
  platform_.Delivery().Run(std::move(event.paths),
                           [this, handler = std::move(event.handler)] { Deliver(handler); });
}

template <typename Handler>
void ColorWindow::Deliver(Handler&& handler) {
  if (form_.Unloaded) return;
  handler();
  // Runs even when the handler has just unloaded the form; Sync then hides the window.
  Sync();
}

void ColorWindow::Sync() {
  if (form_.Unloaded) {
    hide();
    return;
  }
  const QString caption = ToQString(form_.Caption);
  if (windowTitle() != caption) setWindowTitle(caption);
  // paintEvent reads the background colour straight from the form, so no property change would
  // cause a repaint when only that colour differs.
  update();

  SetGeometry(shape1_, TwipsToPixels(form_.Shape1.rect));
  SetColors(shape1_, ToQColor(form_.Shape1.backColor), ToQColor(form_.Shape1.backColor));
  SetVisible(shape1_, form_.Shape1.visible);

  for (const LabelView& label : labels_) SyncLabel(label);

  for (const SliderView& s : sliders_) {
    // Narrowing a range can move the bar. One at 200 given the range 0 to 100 would report 100,
    // and the connected lambda would write that into the control and enter Sync again.
    const QSignalBlocker block(s.widget);
    SetGeometry(s.widget, TwipsToPixels(s.control->rect));
    s.widget->setRange(s.control->min, s.control->max);
    s.widget->setSingleStep(s.control->smallChange);
    s.widget->setPageStep(s.control->largeChange);
    // Comes after setRange, because the bar clamps a value to the range it has at that moment.
    if (s.widget->value() != s.control->Value()) s.widget->setValue(s.control->Value());
    s.widget->setEnabled(s.control->enabled);
    NameForScreenReaders(s.widget, form_, *s.control);
    SetVisible(s.widget, s.control->visible && !CoveredByList(form_, *s.control));
  }

  for (const BoxView& b : boxes_) {
    SetGeometry(b.widget, TwipsToPixels(b.control->rect));
    const QString text = ToQString(b.control->GetText());
    if (b.widget->text() != text) b.widget->setText(text);
    b.widget->setAlignment(BoxAlignment(b.control->align));
    SetFont(b.widget, Font{});
    b.widget->setEnabled(b.control->enabled);
    NameForScreenReaders(b.widget, form_, *b.control);
    SetVisible(b.widget, b.control->visible && !CoveredByList(form_, *b.control));
  }

  SetGeometry(cmdMode_, TwipsToPixels(form_.cmdMode.rect));
  const QString modeCaption = ToQString(form_.cmdMode.caption);
  if (cmdMode_->text() != modeCaption) cmdMode_->setText(modeCaption);
  SetFont(cmdMode_, form_.cmdMode.font);
  cmdMode_->setEnabled(form_.cmdMode.enabled);
  NameForScreenReaders(cmdMode_, form_, form_.cmdMode);
  SetVisible(cmdMode_, form_.cmdMode.visible);

  SyncList();
  SyncPreview();
  // Done before the window is shown, so that it first appears at the height the model asks for.
  ApplyHeight();

  // A window already on screen and not minimised takes none of these branches, so an ordinary Sync
  // never raises it or takes the focus.
  if (form_.Visible && isHidden()) {
    KeepOffTaskbar(this);
    show();
    raise();
    activateWindow();
  } else if (form_.Visible && isMinimized()) {
    // Some window managers offer a minimise button whatever the window
    // asks for; with no taskbar button, only showing it again brings it back.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
  } else if (!form_.Visible && !isHidden()) {
    hide();
  }
}

void ColorWindow::SyncLabel(const LabelView& view) {
  const Label& c = *view.control;
  FormLabel* w = view.widget;
  SetGeometry(w, TwipsToPixels(c.rect));
  const QString text = ToQString(c.caption);
  if (w->text() != text) w->setText(text);
  SetColors(w, ToQColor(c.backColor), ToQColor(c.foreColor));
  SetFont(w, c.font);
  if (w->alignment() != LabelAlignment(c.align)) w->setAlignment(LabelAlignment(c.align));
  w->setEnabled(c.enabled);
  SetVisible(w, c.visible && !CoveredByList(form_, c));
}

void ColorWindow::SyncList() {
  const ListBox& list = form_.DropList;
  // Refilling the list and setting its row would otherwise send out selection signals as if the
  // user had chosen an entry.
  const QSignalBlocker block(dropList_);
  SetGeometry(dropList_, TwipsToPixels(list.rect));
  const QString tip = ToQString(list.toolTip);
  if (dropList_->toolTip() != tip) dropList_->setToolTip(tip);
  NameForScreenReaders(dropList_, form_, list);
  if (shownItems_ != list.items) {
    dropList_->clear();
    // All entries at once: the view lays itself out once, not per entry.
    QStringList items;
    items.reserve(qsizetype(list.items.size()));
    for (const Text& item : list.items) items.push_back(ToQString(item));
    dropList_->addItems(items);
    shownItems_ = list.items;
  }
  // Also restores the selection after a refill: clear leaves the current row at -1, so a listIndex
  // of 2 is set again here.
  if (dropList_->currentRow() != list.listIndex) dropList_->setCurrentRow(list.listIndex);
  SetFont(dropList_, Font{});
  dropList_->setEnabled(list.enabled);
  SetVisible(dropList_, list.visible);
}

// Decodes only when the load count or the pixel size has changed. A count going from 3 to 4
// decodes even the same path again, while a Sync after a slider move finds both equal and returns.
// The first call always gets through, because a default QSize is -1 by -1, which matches no real
// size.
void ColorWindow::SyncPreview() {
  const Image& c = form_.Image2;
  const QRect place(TwipsToPixels(c.rect.left), TwipsToPixels(c.rect.top), TwipsToPixels(c.width),
                    TwipsToPixels(c.height));
  SetGeometry(image2_, place);
  image2_->setScaledContents(c.stretch);
  SetVisible(image2_, c.visible);
  // Every load decodes again: the file may have changed since the last one.
  if (c.loads == shownLoads_ && place.size() == shownPictureSize_) return;
  shownLoads_ = c.loads;
  shownPictureSize_ = place.size();
  // Empty until the picture is decoded, off the window's thread.
  image2_->clear();
  if (c.picture.empty()) {
    preview_->Clear();
  } else {
    preview_->Show(ToQString(c.picture), place.size());
  }
}

// The difference is zero until the window manager has framed the window. The last known frame is
// kept meanwhile and while the window is hidden: 421 pixels outside and 400 inside give 21.
int ColorWindow::FrameHeight() {
  if (!isHidden()) {
    const int frame = frameGeometry().height() - geometry().height();
    if (frame > 0) frameHeight_ = frame;
  }
  return frameHeight_;
}

// With an outer height of 500 pixels and the assumed frame of 21 the client area gets 479; once
// the frame proves to be 30, the next call makes it 470. At least one pixel is kept when the frame
// is taller than the height asked for.
void ColorWindow::ApplyHeight() {
  // Until code sets the outer height, the client area keeps its design
  // height; after that the outer height includes the frame.
  const int client = form_.Height > 0 ? std::max(1, TwipsToPixels(form_.Height) - FrameHeight())
                                      : TwipsToPixels(form_.ScaleHeight);
  // The limits are compared too, since the height can be right by chance while the window is still
  // resizable. When all agree nothing is set, so event may call this freely.
  if (height() != client || minimumHeight() != client || maximumHeight() != client) {
    setFixedHeight(client);
  }
}

Text ColorWindow::WindowCaption() const { return form_.Caption; }

void ColorWindow::BringToFront() {
  if (form_.Unloaded) return;
  // The model is made visible first; Sync would hide a window shown against it.
  form_.Show();
  Sync();
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

// A hidden window is no use as a parent, so the dialog then stands on its own.
QWidget* ColorWindow::DialogParent() { return isHidden() ? nullptr : this; }

// Only the widget is hidden. The form's Visible stays as it was, so a later Sync shows the window
// again if the form is loaded and visible.
void ColorWindow::TakeDown() { hide(); }

void ColorWindow::Refresh() { Sync(); }

bool ColorWindow::event(QEvent* event) {
  // The base class handles the event first, so that ApplyHeight measures the window after the
  // change.
  const bool result = QWidget::event(event);
  // The frame is known once the window manager has framed the window.
  if (event->type() == QEvent::Move || event->type() == QEvent::Show) ApplyHeight();
  return result;
}

void ColorWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(form_.BackColor));
}

// Presses that reach the window itself fell on its background: on nothing
// but the background shape, which takes no mouse input.
void ColorWindow::mousePressEvent(QMouseEvent* event) { Press(kFormMouse, false, event); }

void ColorWindow::mouseDoubleClickEvent(QMouseEvent* event) { Press(kFormMouse, true, event); }

void ColorWindow::closeEvent(QCloseEvent* event) {
  // Qt must not close the window by itself, as the form decides. Sync hides it once the form is
  // Unloaded, and a form that stays loaded keeps its window.
  event->ignore();
  Deliver([&] { form_.Unload(); });
}

}  // namespace vimbo::qt
