#pragma once

#include <QColor>
#include <QLineF>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;
class QMouseEvent;

namespace pandrel {

class IPropertyBag;

// The image button: a picture over a caption, flat until the pointer comes
// over it, raised while hovered, sunken while pressed. For buttons that open a
// menu a small arrow shows beside the picture while hovered. Positions are
// kept in twips as the control's design has them and drawn at the screen's
// logical resolution.
class Glintel final : public QWidget {
    Q_OBJECT
public:
    enum class Look { Normal, Hover, Pressed };

    explicit Glintel(QWidget* parent = nullptr);
    ~Glintel() override;

    // _Glintel, in its order.
    bool Enabled() const;
    void setEnabledProperty(bool enabled);
    void Refresh();
    QString Text() const;
    void setText(const QString& text);
    QPixmap pic2() const { return m_pic2; }
    void setPic2(const QPixmap& picture);
    QPixmap pic1() const { return m_pic1; }
    void setPic1(const QPixmap& picture);
    QPixmap Picture() const { return m_picture; }
    void setPicture(const QPixmap& picture);
    bool menuIn() const { return m_menuIn; }
    void setMenuIn(bool on);
    QString ToolTipText() const;
    void setToolTipText(const QString& text);

    // A new instance in a designer.
    void InitProperties();
    // The seven bag values, in the bag's order.
    void ReadProperties(const IPropertyBag& bag);
    void WriteProperties(IPropertyBag& bag) const;

    Look look() const { return m_look; }
    bool arrowShown() const;
    double captionTopTwips() const { return m_captionTop; }
    // Edge line 1 top, 2 left, 3 bottom, 4 right; in twips.
    QLineF edgeLineTwips(int index) const;
    QColor edgeLineColor(int index) const;
    QWidget* pictureArea() const;
    QWidget* arrowGlyph() const;
    QWidget* caption() const;

    static constexpr const char* kDesignText = "各个各个";

signals:
    void DblClick();
    void MouseDown(short Button, short Shift, float X, float Y);
    void MouseMove(short Button, short Shift, float X, float Y);
    void MouseUp(short Button, short Shift, float X, float Y);
    // The host's property-changed notification.
    void PropertyChanged(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Part { Background, PictureArea, Caption, Arrow };
    struct Args {
        short button;
        short shift;
        float x;
        float y;
    };

    void pointerMoved(Part part, QMouseEvent* event);
    void pointerPressed(Part part, QMouseEvent* event);
    void pointerReleased(Part part, QMouseEvent* event);
    Args argsOf(QMouseEvent* event, bool buttonsHeld) const;
    void applyLook(Look look);
    void layoutParts();
    void showPicture(const QPixmap& picture);
    void captureMouse();
    void releaseCapture();
    double twipsPerPixelX() const;
    double twipsPerPixelY() const;
    QRect pixelRect(double left, double top, double width, double height) const;
    QColor systemColor(int index) const;

    QLabel* m_pictureArea;
    QLabel* m_arrow;
    QLabel* m_caption;
    QPixmap m_pic1;
    QPixmap m_pic2;
    QPixmap m_picture;
    bool m_menuIn = false;
    Look m_look = Look::Normal;
    double m_captionTop = 0;
    QLineF m_lines[5];
    int m_lineColors[5] = {0, 0, 0, 0, 0};
};

} // namespace pandrel
