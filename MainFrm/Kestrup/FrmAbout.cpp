/*
 * Builds the About box in code: an icon, four text labels, a two-part separator and a button that
 * closes it. The constructor creates the widgets, placing them in twips, and ends with Form_Load,
 * which fills in the icon and the version text. paintEvent draws the shaded background beneath the
 * child widgets. The dialog is non-modal and deletes itself when closed.
 */
#include "MainFrm/Kestrup/FrmAbout.h"

#include "platform/qt/Twips.h"

#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

namespace pandrel {

namespace {
QRect twipsRect(const QWidget* w, int left, int top, int width, int height)
{
    return Twips::rect(*w, left, top, width, height);
}
} // namespace

FrmAbout::FrmAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    // Closing destroys the object, so it must be created with new, and a caller that keeps a
    // pointer has to learn of the deletion, for example through QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("关于[Pandrel]"));
    setFixedSize(twipsRect(this, 0, 0, 5085, 3135).size());

    // Shared setup for the text labels. Each has the dialog as parent, which therefore owns and
    // deletes it.
    auto label = [this](const QString& text, QRect geometry, const char* name) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(geometry);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };
    // The program's icon heads the left column, beside the title block.
    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setGeometry(twipsRect(this, 240, 240, 540, 540));
    picIcon->setAlignment(Qt::AlignCenter);
    lblTitle = label(QStringLiteral("应用程序标题:     [Pandrel]KESTRUP"),
                     twipsRect(this, 1050, 240, 3885, 480), "lblTitle");
    lblVersion = label(QString(), twipsRect(this, 1050, 780, 3885, 225), "lblVersion");
    lblDescription = label(
        QStringLiteral("应用程序描述： 用于网站登录及自动填写各类IE表格，使用方便功能齐全并有智能"
                       "分析及自我完善功能。"),
        twipsRect(this, 1050, 1125, 3885, 750), "lblDescription");
    lblDisclaimer = label(QStringLiteral("警告：本程序受著作权法保护。未经许可，不得复制、修改或"
                                         "传播本程序的全部或部分。"),
                          twipsRect(this, 255, 2205, 3255, 825), "lblDisclaimer");
    for (int i = 0; i < 2; ++i) {
        auto* line = new QFrame(this);
        line->setObjectName(QStringLiteral("Line1_%1").arg(i));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(i == 0 ? QFrame::Sunken : QFrame::Plain);
        line->setGeometry(twipsRect(this, 105, 2010 + i * 15, 4860, 30));
    }
    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twipsRect(this, 3720, 2325, 1260, 345));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::close);

    // Has to come last, because it uses picIcon and lblVersion, which must exist by then.
    Form_Load(owner);
}

void FrmAbout::Form_Load(QWidget* owner)
{
    // Without an owner no icon is set here, and windowIcon() then falls back to the application's
    // icon. The picture is requested at the label's size, 540 twips or 36 pixels at 96 DPI.
    if (owner) setWindowIcon(owner->windowIcon());
    picIcon->setPixmap(windowIcon().pixmap(picIcon->size()));
    lblVersion->setText(QStringLiteral("版本 : 1.00"));
}

void FrmAbout::paintEvent(QPaintEvent*)
{
    // Light grey with a faint shade; the icon is a picture of its own, so
    // nothing is drawn under the text.
    QPainter p(this);
    // The gradient runs from the top left to the bottom right corner and fills the whole client
    // area, so the base class's painting is not needed.
    QLinearGradient shade(0, 0, width(), height());
    shade.setColorAt(0, QColor(210, 210, 210));
    shade.setColorAt(1, QColor(180, 180, 186));
    p.fillRect(rect(), shade);
}

} // namespace pandrel
