#include "MainFrm/Rombect/Unfrm.h"

#include "platform/qt/Twips.h"

#include "browserintegration/BrowserRegistration.h"
#include "common/StoreLayout.h"
#include "platform/MessageBoxes.h"
#include "platform/qt/FitLabelText.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

// The icon lives in this library's resources, which a static library must
// register by hand.
static void initRombectResources()
{
    Q_INIT_RESOURCE(rombect);
}

namespace pandrel {

const QString Unfrm::kTitle = QStringLiteral("Rombect");
const QString Unfrm::kConfirm = QStringLiteral("您将删除[Pandrel]程序");
const QString Unfrm::kKeepUsing = QStringLiteral("欢迎继续使用[Pandrel]");
const QString Unfrm::kDone = QStringLiteral(
    "已经卸载系统及注册表文件,请在控制面板添加删除程序中选择‘Pandrel’彻底清除本程序。");

Unfrm::Unfrm(const Services& services, std::function<void()> removalStep, QWidget* parent)
    : QWidget(parent), m_services(services), m_removalStep(std::move(removalStep))
{
    initRombectResources();
    setObjectName(QStringLiteral("Unfrm"));
    setWindowTitle(QStringLiteral("  Pandrel卸载"));
    setWindowIcon(QIcon(QStringLiteral(":/rombect/rombect.svg")));

    const auto place = [&](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(Twips::rect(*this, left, top, width, height));
    };
    setFixedSize(Twips::x(*this, 4680), Twips::y(*this, 1920));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(Label1, 120, 120, 3015, 1095);

    Command1 = new QPushButton(QStringLiteral("确定卸载"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    place(Command1, 3240, 120, 1335, 375);

    Command2 = new QPushButton(QStringLiteral("取 消"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    place(Command2, 3240, 600, 1335, 375);
    setTabOrder(Command1, Command2);
    // Enter presses the focused button, as Space does; outside a dialog Qt
    // leaves that to buttons marked so.
    Command1->setAutoDefault(true);
    Command2->setAutoDefault(true);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setText(
        QStringLiteral("    感谢您使用Pandrel程序，如您因为程序使用不便而删除程序请告诉我们您"
                       "的意见。 pandrel@example.org Pandrel开发组"));
    place(Label2, 120, 1320, 4575, 615);
    // The signature line would otherwise fall below the window's edge.
    fitLabelText(*Label2);

    connect(Command1, &QPushButton::clicked, this, &Unfrm::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Unfrm::Command2_Click);
    Form_Load();
}

void Unfrm::Form_Load()
{
    Label1->setText(
        QStringLiteral("    Pandrel程序卸载步骤：本程序中按确定卸载，将删除程序注册表中的内"
                       "容，之后在控制面板添加删除程序中彻底清除本程序。"));
}

void Unfrm::message(const QString& text)
{
    if (m_services.messages)
        m_services.messages->show(kTitle, text, MsgButtons::Ok, MsgIcon::Information);
}

void Unfrm::Command1_Click()
{
    const MsgResult answer = m_services.messages
                                 ? m_services.messages->show(kTitle, kConfirm, MsgButtons::OkCancel,
                                                             MsgIcon::Exclamation)
                                 : MsgResult::Cancel;
    if (answer != MsgResult::Ok) {
        message(kKeepUsing);
        close();
        return;
    }
    if (m_residentEnd) m_residentEnd();
    removeIntegrationAndData();
    message(kDone);
    if (m_removalStep) m_removalStep();
    close();
}

void Unfrm::Command2_Click()
{
    message(kKeepUsing);
    close();
}

void Unfrm::removeIntegrationAndData()
{
    BrowserRegistration registration(m_services.registry, m_services.settings);
    registration.UnregisterContextMenuEntries();
    if (m_hostRemoval) m_hostRemoval();
    // The buttons are found by the identifiers the store recorded, so before the store goes.
    registration.UnregisterToolbarButtons();
    if (ISettingsStore* settings = m_services.settings) StoreLayout::deleteAll(*settings);
    // After the store: its protected values are unreadable without the key
    // anyway, and a store that could not be read still loses the rest.
    if (m_userFileRemoval) m_userFileRemoval();
}

} // namespace pandrel
