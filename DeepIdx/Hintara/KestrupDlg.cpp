/*
 * Builds a small always-on-top tip window with one label, one button and a drawn logo, all laid
 * out in code. The constructor paints the logo once into m_logo, and paintEvent copies it from
 * there at each repaint. showEvent centres the window the first time and passes its native handle
 * to m_windows, which may be null. Clicking the button accepts the dialog, which ends a caller's
 * exec().
 */
#include "DeepIdx/Hintara/KestrupDlg.h"

#include "platform/WindowSystem.h"
#include "platform/qt/FitLabelText.h"
#include "platform/qt/Twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace pandrel {

KestrupDlg::KestrupDlg(IWindowSystem* windows)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      m_windows(windows), m_logo(logo())
{
    setWindowTitle(QStringLiteral("[Pandrel]提示 ！"));
    setModal(true);
    // A twip is 1/1440 inch, so at 96 DPI fifteen make a pixel. The window is then 4605 / 15 = 307
    // by 1410 / 15 = 94 pixels, and the label starts at 1800 / 15 = 120, right of the 115-pixel
    // logo.
    setFixedSize(Twips::x(*this, 4605), Twips::y(*this, 1410));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setText(QStringLiteral("    请点击IE中要填写的表中项目(IE文字框)，并在[功能扩展] "
                                   "菜单内选择适合的内容填写。"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(Twips::rect(*this, 1800, 120, 2680, 615));
    fitLabelText(*Label1);

    Command1 = new QPushButton(QStringLiteral("确    认"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(Twips::rect(*this, 3000, 930, 1455, 450));
    Command1->setDefault(true);
    Command1->setFocus();
    connect(Command1, &QPushButton::clicked, this, &KestrupDlg::Command1_Click);
}

void KestrupDlg::Command1_Click()
{
    accept();
}

void KestrupDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centring happens once, so a window the user has moved keeps its place when shown again.
    if (!m_placed) {
        m_placed = true;
        if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
            // The frame rectangle includes the title bar, and move() takes the frame's corner too,
            // so the whole window is centred and not just its client area.
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    // Stays above the browser and the resident window until closed.
    if (m_windows) m_windows->setTopmost(WindowId(winId()));
}

void KestrupDlg::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    p.drawPixmap(0, 0, m_logo);
}

// The product's logo, 115 × 100 pixels: a form card with a pen stroke.
QPixmap KestrupDlg::logo()
{
    QPixmap pm(115, 100);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, 100);
    bg.setColorAt(0, QColor(0x2f, 0x6f, 0xbf));
    bg.setColorAt(1, QColor(0x1b, 0x3f, 0x7a));
    p.setBrush(bg);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(6, 6, 103, 88), 12, 12);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(22, 18, 60, 64), 4, 4);
    p.setPen(QPen(QColor(0x9a, 0xb4, 0xd8), 4, Qt::SolidLine, Qt::RoundCap));
    for (int y = 32; y <= 68; y += 12)
        p.drawLine(QPointF(30, y), QPointF(74, y));
    p.setPen(QPen(QColor(0xf2, 0xa9, 0x1e), 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(62, 74), QPointF(96, 34));
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(58, 79), QPointF(62, 74));
    return pm;
}

} // namespace pandrel
