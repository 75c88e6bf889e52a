/*
 * Implements a flat button widget whose edge, picture and arrow change as the pointer hovers,
 * presses and releases. Mouse events on the control and its three labels meet in pointerMoved(),
 * pointerPressed() and pointerReleased(), which pick a look through applyLook() and emit the
 * control's own mouse signals. While the pointer is inside, the control grabs the mouse, so that
 * it also sees the move that leaves it. Geometry is kept in twips and converted to pixels only for
 * placing and painting. The properties are saved to and loaded from a property bag.
 */
#include "sendIEtxt/Glintel.h"

#include "platform/qt/Twips.h"

#include "sendIEtxt/IPropertyBag.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace pandrel {

namespace {

// Design positions of the constituent parts, in twips.
constexpr double kPictureLeft = 240, kPictureTop = 90, kPictureWidth = 360, kPictureHeight = 345;
// The arrow starts where the picture area ends: 240 + 360 = 600.
constexpr double kArrowLeft = 600, kArrowTop = 80, kArrowWidth = 105, kArrowHeight = 60;
constexpr double kCaptionLeft = 60;

// System colour indexes: the background (scroll-bar colour), the window
// background and the window frame.
constexpr int kColorBackground = 0;
constexpr int kColorWindow = 5;
constexpr int kColorFrame = 6;

// Draws a triangle pointing down: row 0 is dark from x = 0 to 6, row 1 from 1 to 5, and row 3 only
// at x = 3.
QPixmap makeArrowGlyph()
{
    QImage image(7, 4, QImage::Format_RGB32);
    image.fill(QColor(190, 190, 190));
    const QRgb dark = qRgb(16, 16, 16);
    for (int row = 0; row < 4; ++row)
        for (int x = row; x < 7 - row; ++x)
            image.setPixel(x, row, dark);
    return QPixmap::fromImage(image);
}

// The bits add up when several buttons are held: left and middle together give 1 + 4 = 5.
short buttonBits(Qt::MouseButtons buttons)
{
    short bits = 0;
    if (buttons & Qt::LeftButton) bits |= 1;
    if (buttons & Qt::RightButton) bits |= 2;
    if (buttons & Qt::MiddleButton) bits |= 4;
    return bits;
}

// Combined like the buttons: Control with Alt gives 2 + 4 = 6.
short shiftBits(Qt::KeyboardModifiers modifiers)
{
    short bits = 0;
    if (modifiers & Qt::ShiftModifier) bits |= 1;
    if (modifiers & Qt::ControlModifier) bits |= 2;
    if (modifiers & Qt::AltModifier) bits |= 4;
    return bits;
}

} // namespace

Glintel::Glintel(QWidget* parent)
    : QWidget(parent), m_pictureArea(new QLabel(this)), m_arrow(new QLabel(this)),
      m_caption(new QLabel(this))
{
    setObjectName(QStringLiteral("Glintel"));
    m_pictureArea->setObjectName(QStringLiteral("Picture1"));
    m_arrow->setObjectName(QStringLiteral("Image1"));
    m_caption->setObjectName(QStringLiteral("Label1"));

    // Without tracking, Qt reports moves only while a button is down, and hovering would go
    // unnoticed. The labels cover parts of the control and receive the moves there, so they need
    // tracking too, and the filter to pass them on.
    setMouseTracking(true);
    for (QLabel* part : {m_pictureArea, m_arrow, m_caption}) {
        part->setMouseTracking(true);
        part->installEventFilter(this);
    }
    m_pictureArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pictureArea->setAutoFillBackground(true);
    QPalette pal = m_pictureArea->palette();
    pal.setColor(QPalette::Window, systemColor(kColorBackground));
    m_pictureArea->setPalette(pal);

    m_arrow->setPixmap(makeArrowGlyph());
    m_arrow->hide();

    m_caption->setText(QString::fromUtf8(kDesignText));
    m_caption->adjustSize();

    // Comes last because it places the three labels and then applies the normal look, which scales
    // the picture to the area's size.
    layoutParts();
}

Glintel::~Glintel()
{
    releaseCapture();
}

bool Glintel::Enabled() const
{
    return isEnabled();
}

void Glintel::setEnabledProperty(bool enabled)
{
    setEnabled(enabled);
    emit PropertyChanged(QStringLiteral("Enabled"));
}

void Glintel::Refresh()
{
    update();
    m_pictureArea->update();
    m_caption->update();
    m_arrow->update();
}

QString Glintel::Text() const
{
    return m_caption->text();
}

// The label is not in a layout, so it has to be resized by hand to fit the new text. As in the
// other setters, the signal is emitted even when the value is unchanged.
void Glintel::setText(const QString& text)
{
    m_caption->setText(text);
    m_caption->adjustSize();
    emit PropertyChanged(QStringLiteral("Text"));
}

// Only stored here; it appears the next time applyLook() chooses the hover or pressed look.
void Glintel::setPic2(const QPixmap& picture)
{
    m_pic2 = picture;
    emit PropertyChanged(QStringLiteral("pic2"));
}

void Glintel::setPic1(const QPixmap& picture)
{
    m_pic1 = picture;
    emit PropertyChanged(QStringLiteral("pic1"));
}

// Shows the picture at once, but the next applyLook() puts pic1 or pic2 in its place.
void Glintel::setPicture(const QPixmap& picture)
{
    showPicture(picture);
    emit PropertyChanged(QStringLiteral("Picture"));
}

// Takes effect at the next hover; an arrow already showing is not touched here.
void Glintel::setMenuIn(bool on)
{
    m_menuIn = on;
    emit PropertyChanged(QStringLiteral("menuIn"));
}

QString Glintel::ToolTipText() const
{
    return m_pictureArea->toolTip();
}

void Glintel::setToolTipText(const QString& text)
{
    m_pictureArea->setToolTip(text);
    emit PropertyChanged(QStringLiteral("ToolTipText"));
}

void Glintel::InitProperties()
{
    m_pic1 = QPixmap();
    m_pic2 = QPixmap();
    m_menuIn = false;
}

// Loads the state without emitting PropertyChanged. The names and defaults must match those in
// WriteProperties(), since a value left out of the bag comes back as the default given here. A
// missing picture arrives as an empty QVariant and becomes a null pixmap.
void Glintel::ReadProperties(const IPropertyBag& bag)
{
    setEnabled(bag.ReadProperty(QStringLiteral("Enabled"), true).toBool());
    m_caption->setText(
        bag.ReadProperty(QStringLiteral("Text"), QString::fromUtf8(kDesignText)).toString());
    m_caption->adjustSize();
    m_pic2 = bag.ReadProperty(QStringLiteral("pic2"), QVariant()).value<QPixmap>();
    m_pic1 = bag.ReadProperty(QStringLiteral("pic1"), QVariant()).value<QPixmap>();
    showPicture(bag.ReadProperty(QStringLiteral("Picture"), QVariant()).value<QPixmap>());
    m_menuIn = bag.ReadProperty(QStringLiteral("menuIn"), false).toBool();
    m_pictureArea->setToolTip(
        bag.ReadProperty(QStringLiteral("ToolTipText"), QString()).toString());
}

void Glintel::WriteProperties(IPropertyBag& bag) const
{
    // A picture's default is "none": an empty picture is passed as the default
    // itself, so it is not written.
    auto picture = [](const QPixmap& p) { return p.isNull() ? QVariant() : QVariant(p); };
    bag.WriteProperty(QStringLiteral("Enabled"), isEnabled(), true);
    bag.WriteProperty(QStringLiteral("Text"), m_caption->text(), QString::fromUtf8(kDesignText));
    bag.WriteProperty(QStringLiteral("pic2"), picture(m_pic2), QVariant());
    bag.WriteProperty(QStringLiteral("pic1"), picture(m_pic1), QVariant());
    // m_picture is the picture at its full size, not the copy scaled down for the label.
    bag.WriteProperty(QStringLiteral("Picture"), picture(m_picture), QVariant());
    bag.WriteProperty(QStringLiteral("menuIn"), m_menuIn, false);
    bag.WriteProperty(QStringLiteral("ToolTipText"), m_pictureArea->toolTip(), QString());
}

bool Glintel::arrowShown() const
{
    // Asks isHidden() rather than isVisible(), which would also be false whenever the control
    // itself is not on screen.
    return !m_arrow->isHidden();
}

// Edges count from 1: top, left, bottom, right. Another index gives a null line, and
// edgeLineColor() an invalid colour.
QLineF Glintel::edgeLineTwips(int index) const
{
    return index >= 1 && index <= 4 ? m_lines[index] : QLineF();
}

QColor Glintel::edgeLineColor(int index) const
{
    return index >= 1 && index <= 4 ? systemColor(m_lineColors[index]) : QColor();
}

QWidget* Glintel::pictureArea() const
{
    return m_pictureArea;
}

QWidget* Glintel::arrowGlyph() const
{
    return m_arrow;
}

QWidget* Glintel::caption() const
{
    return m_caption;
}

// Sends the labels' mouse events through the same handlers as the control's own. Returning true
// ends the delivery; otherwise the label would ignore the event and Qt would offer it to the
// control, which would handle it a second time.
bool Glintel::eventFilter(QObject* watched, QEvent* event)
{
    Part part;
    if (watched == m_pictureArea)
        part = Part::PictureArea;
    else if (watched == m_caption)
        part = Part::Caption;
    else if (watched == m_arrow)
        part = Part::Arrow;
    else
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseMove:
        // The arrow has no move handling of its own.
        if (part != Part::Arrow) pointerMoved(part, static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonPress:
        pointerPressed(part, static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonRelease:
        pointerReleased(part, static_cast<QMouseEvent*>(event));
        return true;
    // Swallowed, so DblClick is emitted only for a double click delivered to the control itself.
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void Glintel::mousePressEvent(QMouseEvent* event)
{
    pointerPressed(Part::Background, event);
}

void Glintel::mouseMoveEvent(QMouseEvent* event)
{
    pointerMoved(Part::Background, event);
}

void Glintel::mouseReleaseEvent(QMouseEvent* event)
{
    pointerReleased(Part::Background, event);
}

// Qt sends this in place of the second press, so that press emits DblClick instead of MouseDown.
// The release after it still reaches pointerReleased().
void Glintel::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    emit DblClick();
}

void Glintel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void Glintel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), systemColor(kColorBackground));
    const double tx = twipsPerPixelX();
    const double ty = twipsPerPixelY();
    // Twips are floored to whole pixels: at 15 twips per pixel, a line at 430 falls on pixel 28.
    // Later lines paint over earlier ones where they meet at the corners.
    for (int i = 1; i <= 4; ++i) {
        const QLineF& l = m_lines[i];
        painter.setPen(systemColor(m_lineColors[i]));
        painter.drawLine(QPointF(std::floor(l.x1() / tx), std::floor(l.y1() / ty)),
                         QPointF(std::floor(l.x2() / tx), std::floor(l.y2() / ty)));
    }
}

void Glintel::hideEvent(QHideEvent* event)
{
    // A hidden control must not keep the pointer.
    releaseCapture();
    QWidget::hideEvent(event);
}

// Decides between hover and normal by position. Under the grab, moves outside still arrive here:
// with a control 40 pixels wide at 15 twips per pixel, the width is 600, and a pointer at pixel 41
// gives 615, which ends the grab and the hover look. The limits themselves count as inside.
void Glintel::pointerMoved(Part part, QMouseEvent* event)
{
    const Args a = argsOf(event, true);
    const double width = this->width() * twipsPerPixelX();
    const double height = this->height() * twipsPerPixelY();
    if (a.x < 0 || a.y < 0 || a.x > width || a.y > height) {
        releaseCapture();
        applyLook(Look::Normal);
    } else {
        captureMouse();
        applyLook(Look::Hover);
    }
    if (part == Part::Background) emit MouseMove(a.button, a.shift, a.x, a.y);
}

void Glintel::pointerPressed(Part part, QMouseEvent* event)
{
    applyLook(Look::Pressed);
    if (part == Part::Background) {
        const Args a = argsOf(event, false);
        emit MouseDown(a.button, a.shift, a.x, a.y);
    }
}

// The look is back to normal before MouseUp is emitted, so a connected slot already finds pic1
// showing. Unlike in pointerMoved(), the limits are outside: a release at x = 0 emits nothing.
void Glintel::pointerReleased(Part part, QMouseEvent* event)
{
    applyLook(Look::Normal);
    if (part == Part::Arrow) return;
    const Args a = argsOf(event, false);
    const double width = this->width() * twipsPerPixelX();
    const double height = this->height() * twipsPerPixelY();
    if (a.x > 0 && a.x < width && a.y > 0 && a.y < height)
        emit MouseUp(a.button, a.shift, a.x, a.y);
}

// A move reports all buttons held. A press or release reports the one that caused it, because on
// release buttons() no longer contains it: letting go of the left button alone gives 1, not 0.
Glintel::Args Glintel::argsOf(QMouseEvent* event, bool buttonsHeld) const
{
    const QPointF p = event->position();
    return {buttonBits(buttonsHeld ? event->buttons() : Qt::MouseButtons(event->button())),
            shiftBits(event->modifiers()), float(p.x() * twipsPerPixelX()),
            float(p.y() * twipsPerPixelY())};
}

void Glintel::applyLook(Look look)
{
    m_look = look;
    switch (look) {
    case Look::Normal:
        // Lines in the background colour vanish against the fill in paintEvent(), so the normal
        // look has no edge.
        for (int i = 1; i <= 4; ++i)
            m_lineColors[i] = kColorBackground;
        showPicture(m_pic1);
        m_arrow->hide();
        break;
    case Look::Hover:
        // Light top and left with dark bottom and right look raised; the pressed look swaps them
        // to look sunken.
        m_lineColors[1] = m_lineColors[2] = kColorWindow;
        m_lineColors[3] = m_lineColors[4] = kColorFrame;
        showPicture(m_pic2);
        m_arrow->setVisible(m_menuIn);
        break;
    case Look::Pressed:
        m_lineColors[1] = m_lineColors[2] = kColorFrame;
        m_lineColors[3] = m_lineColors[4] = kColorWindow;
        // The arrow is left as it was, so one shown by the hover stays during the press.
        showPicture(m_pic2);
        break;
    }
    update();
}

// Recomputes everything that depends on the control's size; called by the constructor and on each
// resize. The caption keeps its distance from the bottom: a height of 750 twips puts its top at
// 530.
void Glintel::layoutParts()
{
    const double w = width() * twipsPerPixelX();
    const double h = height() * twipsPerPixelY();
    m_captionTop = h - 220;
    m_lines[1] = QLineF(0, 0, w, 0);
    m_lines[2] = QLineF(0, 0, 0, h);
    m_lines[3] = QLineF(0, h - 20, w, h - 20);
    m_lines[4] = QLineF(w - 20, 0, w - 20, h);

    m_pictureArea->setGeometry(pixelRect(kPictureLeft, kPictureTop, kPictureWidth, kPictureHeight));
    m_arrow->setGeometry(pixelRect(kArrowLeft, kArrowTop, kArrowWidth, kArrowHeight));
    m_caption->adjustSize();
    m_caption->move(Twips::x(*this, kCaptionLeft), Twips::y(*this, m_captionTop));
    // Must follow setGeometry(), since showPicture() fits the picture to the area's current size.
    // A resize therefore also ends a hover or pressed look.
    applyLook(Look::Normal);
}

void Glintel::showPicture(const QPixmap& picture)
{
    m_picture = picture;
    if (picture.isNull()) {
        m_pictureArea->clear();
        return;
    }
    // A picture larger than the area is shown whole rather than clipped.
    const QSize area = m_pictureArea->size();
    // Keeps the proportions: in an area of 24 by 23 pixels, a picture of 32 by 32 is shown as 23
    // by 23. Smaller pictures are not enlarged.
    if (area.isValid() && (picture.width() > area.width() || picture.height() > area.height()))
        m_pictureArea->setPixmap(
            picture.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        m_pictureArea->setPixmap(picture);
}

void Glintel::captureMouse()
{
    // Runs on every move inside, so it does nothing when the grab is already held. Qt lets only
    // visible widgets grab the mouse.
    if (QWidget::mouseGrabber() != this && isVisible()) grabMouse();
}

void Glintel::releaseCapture()
{
    // Checked first so that a grab held by another widget is left alone.
    if (QWidget::mouseGrabber() == this) releaseMouse();
}

double Glintel::twipsPerPixelX() const
{
    return Twips::perPixel(logicalDpiX());
}

double Glintel::twipsPerPixelY() const
{
    return Twips::perPixel(logicalDpiY());
}

QRect Glintel::pixelRect(double left, double top, double width, double height) const
{
    // A part drawn at all is at least a pixel wide and high.
    return QRect(Twips::x(*this, left), Twips::y(*this, top), std::max(1, Twips::x(*this, width)),
                 std::max(1, Twips::y(*this, height)));
}

QColor Glintel::systemColor(int index) const
{
    // Read from the application palette on each call, so the edge colours follow a palette change
    // at the next paint. Indexes without a case of their own, the background among them, get the
    // button colour.
    const QPalette pal = QApplication::palette();
    switch (index) {
    case kColorWindow:
        return pal.color(QPalette::Light);
    case kColorFrame:
        return pal.color(QPalette::Shadow);
    default:
        return pal.color(QPalette::Button);
    }
}

} // namespace pandrel
