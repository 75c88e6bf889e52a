#include "MainFrm/Kestrup/FrmKestrupMain.h"

#include "MainFrm/Kestrup/FirstRunSetup.h"
#include "MainFrm/Kestrup/FrmAbout.h"
#include "browserintegration/BrowserVersion.h"
#include "common/RegMod.h"
#include "common/TriggerProtocol.h"
#include "platform/ClassIds.h"
#include "platform/ComponentRuntime.h"
#include "platform/LogOnce.h"
#include "platform/MessageBoxes.h"
#include "platform/WindowSystem.h"
#include "platform/qt/Twips.h"
#include "sendIEtxt/Glintel.h"
#include "sendIEtxt/PropertyBag.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDeadlineTimer>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pandrel {

Q_LOGGING_CATEGORY(lcResident, "pandrel.resident", QtInfoMsg)

namespace {

// Client area 870 x 3645 twips; the text box a little larger, behind the buttons.
constexpr int kClientWidth = 870, kClientHeight = 3645;
constexpr int kTextbackWidth = 885, kTextbackHeight = 3660;
constexpr int kButtonLeft = 30, kButtonWidth = 825, kButtonHeight = 720;
constexpr int kButtonTops[5] = {30, 750, 1470, 2190, 2910};
// Started at login, the program looks for the tray this often and this long.
constexpr int kTrayPollMs = 1000;
constexpr int kTrayWaitAtLoginMs = 120000;

struct ButtonDesign {
    const char* text;
    const char* toolTip;
    bool menuIn;
};
const ButtonDesign kButtons[5] = {
    {"填    表", "", false},
    {"填表资料", "", true},
    {"搜索网站", "", true},
    {"帮    助", "", true},
    {"功能扩展", "请点击IE中要填写的表中项目并在弹出菜单内选择适合的内容填写。", true},
};

// A drawn icon for an installation that lacks its icon file.
QIcon fallbackIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(QColor(0, 0, 128));
    QPainter p(&pixmap);
    p.setPen(Qt::white);
    p.setBrush(QColor(255, 255, 0));
    p.drawRect(6, 5, 19, 23);
    p.setPen(QColor(0, 0, 128));
    for (int y = 10; y <= 22; y += 4)
        p.drawLine(9, y, 22, y);
    return QIcon(pixmap);
}

// The trigger channel's box. A line edit tells an input method it takes
// input whatever its attribute says, so it says no here: the keys reach the
// box as typed, never turned into Chinese punctuation or held in a composition.
class ChannelBox final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override
    {
        if (query == Qt::ImEnabled) return false;
        return QLineEdit::inputMethodQuery(query);
    }
};

QPixmap picture(const QString& path)
{
    QPixmap pixmap;
    if (QFile::exists(path)) pixmap.load(path);
    return pixmap;
}

// The file menu as the icon's right click opens it, for a tray that draws the
// icon's menu itself (StatusNotifierItem): the same entries, set up the same
// way each time the tray opens it. Only such a tray shows this menu, so its
// opening never stands for the strip's button or the options token.
QMenu* trayFileMenu(KestrupMenus& menus, QWidget* owner)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("mnu_File_tray"));
    menu->addActions(menus.mnu_File->actions());
    QObject::connect(menu, &QMenu::aboutToShow, &menus, [&menus] {
        menus.mnu_ShowPos->setVisible(true);
        menus.mnu_Help->setVisible(false);
        menus.LoadRecognition();
    });
    return menu;
}

} // namespace

FrmKestrupMain::FrmKestrupMain(const Services& services, const QString& installDir,
                               const QString& userDir, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_services(services), m_installDir(installDir), m_userDir(userDir)
{
    setObjectName(QStringLiteral("FrmKestrupMain"));
    setWindowTitle(QString::fromLatin1(kCaption));
    const QString iconFile = installDir + QStringLiteral("/kestrup.ico");
    QIcon icon = QFile::exists(iconFile) ? QIcon(iconFile) : QIcon();
    setWindowIcon(icon.isNull() ? fallbackIcon() : icon);
    setFixedSize(Twips::x(*this, kClientWidth), Twips::y(*this, kClientHeight));

    // A channel between programs, not a box a person types into.
    m_textback = new ChannelBox(this);
    m_textback->setObjectName(QStringLiteral("Textback"));
    m_textback->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_textback->setGeometry(Twips::rect(*this, 0, 0, kTextbackWidth, kTextbackHeight));
    setFocusProxy(m_textback);
    connect(m_textback, &QLineEdit::textChanged, this, [this] { Textback_Change(); });

    createButtons();

    m_menus = new KestrupMenus(this, services.settings, installDir, userDir);
    connect(m_menus, &KestrupMenus::webClicked, this, &FrmKestrupMain::mnu_Web_Click);
    connect(m_menus, &KestrupMenus::keyClicked, this, &FrmKestrupMain::mnu_Key_Click);
    connect(m_menus, &KestrupMenus::siteClicked, this, &FrmKestrupMain::mnu_IEaddress_Click);
    connect(m_menus->mnu_WebEdit1, &QAction::triggered, this, &FrmKestrupMain::mnu_WebEdit1_Click);
    connect(m_menus->mnu_EngingEdit1, &QAction::triggered, this,
            &FrmKestrupMain::mnu_EngingEdit1_Click);
    connect(m_menus->mnu_ShowPos, &QAction::triggered, this, &FrmKestrupMain::ToggleVisibility);
    connect(m_menus->mnu_About, &QAction::triggered, this, &FrmKestrupMain::mnu_About_Click);
    connect(m_menus->mnu_Help, &QAction::triggered, this, &FrmKestrupMain::mnu_Help_Click);
    connect(m_menus->mnu_Recognition, &QAction::triggered, this,
            &FrmKestrupMain::mnu_Recognition_Click);
    connect(m_menus->mnu_Exit, &QAction::triggered, this, &FrmKestrupMain::Exit);

    m_popup = [](QMenu* menu, const QPoint& pos) { menu->exec(pos); };
    m_cursor = [] { return QCursor::pos(); };
    m_exit = [] { QCoreApplication::exit(0); };

    // The icon's clicks arrive as mouse events of the tray's own widget.
    qApp->installEventFilter(this);
}

FrmKestrupMain::~FrmKestrupMain()
{
    qApp->removeEventFilter(this);
    // The controls' widgets go with this window; drop the objects after them.
    for (Glintel*& button : m_buttons) {
        delete button;
        button = nullptr;
    }
}

void FrmKestrupMain::createButtons()
{
    const QString progId = QLatin1String(progid::Glintel);
    for (int i = 0; i < 5; ++i) {
        Glintel* button = nullptr;
        if (m_services.runtime) {
            ComPtr<> object = m_services.runtime->createByProgId(progId);
            if (IControl* control = object.as<IControl>(IID_IControl)) {
                button = qobject_cast<Glintel*>(control->widget(this));
                if (button) m_buttonObjects[i] = object;
            }
        }
        // Without a registered control the same widget is built here.
        if (!button) button = new Glintel(this);
        button->setObjectName(QStringLiteral("Glintel1_%1").arg(i));

        // The form's stored properties of each button.
        PropertyBag bag;
        bag.WriteProperty(QStringLiteral("Text"), QString::fromUtf8(kButtons[i].text), QVariant());
        const QPixmap normal = picture(m_installDir + QStringLiteral("/button%1.png").arg(i));
        const QPixmap hot = picture(m_installDir + QStringLiteral("/button%1hot.png").arg(i));
        if (!hot.isNull()) bag.WriteProperty(QStringLiteral("pic2"), hot, QVariant());
        if (!normal.isNull()) {
            bag.WriteProperty(QStringLiteral("pic1"), normal, QVariant());
            bag.WriteProperty(QStringLiteral("Picture"), normal, QVariant());
        }
        bag.WriteProperty(QStringLiteral("menuIn"), kButtons[i].menuIn, false);
        bag.WriteProperty(QStringLiteral("ToolTipText"), QString::fromUtf8(kButtons[i].toolTip),
                          QString());
        button->ReadProperties(bag);
        button->setGeometry(
            Twips::rect(*this, kButtonLeft, kButtonTops[i], kButtonWidth, kButtonHeight));
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &Glintel::MouseUp, this,
                [this, i](short b, short s, float x, float y) { Glintel1_MouseUp(i, b, s, x, y); });
        m_buttons[i] = button;
    }
}

Glintel* FrmKestrupMain::Glintel1(int index) const
{
    return index >= 0 && index < 5 ? m_buttons[index] : nullptr;
}

bool FrmKestrupMain::isRegisteredControl(int index) const
{
    return index >= 0 && index < 5 && bool(m_buttonObjects[index]);
}

QString FrmKestrupMain::trayTip()
{
    return QStringLiteral("[Pandrel]用于网站登录及自动在线填写各类中文表格，功能齐全。");
}

int FrmKestrupMain::leftEdgeTwips(int screenWidthPixels, double twipsPerPixel)
{
    const long long t = std::llround(twipsPerPixel);
    const long long w = std::llround(screenWidthPixels * twipsPerPixel);
    if (t <= 0) return 0;
    return int(15 * (w / t) - 1800);
}

void FrmKestrupMain::Form_Load()
{
    if (m_services.registry) {
        if (RegMod::leadingNumber(BrowserVersion::read(*m_services.registry)) >= 5) {
            m_topTwips = kHiddenTop;
            m_hidden = true;
        } else {
            m_topTwips = kShownTop;
        }
    }

    bool noTray = false;
    if (m_startedAtLogin && !QSystemTrayIcon::isSystemTrayAvailable()) {
        // The desktop starts its panel, and the tray in it, beside the
        // programs of its autostart folder: no box stands in the login's
        // way, the icon comes when the tray does.
        qCInfo(lcResident, "started at login before the system tray: the icon follows the tray");
        auto* wait = new QTimer(this);
        const QDeadlineTimer giveUp(kTrayWaitAtLoginMs);
        connect(wait, &QTimer::timeout, this, [this, wait, giveUp] {
            if (AddTrayIcon()) {
                wait->deleteLater();
            } else if (giveUp.hasExpired()) {
                qCWarning(lcResident, "no system tray came after login: the resident program "
                                      "has no tray icon");
                wait->deleteLater();
            }
        });
        wait->start(kTrayPollMs);
    } else {
        noTray = !AddTrayIcon();
    }

    LoadMenus();

    if (noTray) {
        // A desktop without a tray (plain GNOME) is a normal place to run:
        // the box tells the user once and waits for nobody, so the menus and
        // a trigger that started the program go on meanwhile. It comes after
        // a first start's set-up, whose box waits for an answer: shown
        // before, it held the keyboard on Wayland while that box blocked it.
        qCWarning(lcResident, "no system tray: the resident program has no tray icon");
        if (m_services.messages)
            m_services.messages->inform(QStringLiteral("Tolvane"), QStringLiteral("不能创建图标!"),
                                        MsgIcon::None);
    }

    // Topmost comes with the window's flags; a start that asked for a
    // minimised window still ends normal.
    setWindowState(Qt::WindowNoState);

    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 0;
    m_leftTwips = leftEdgeTwips(screenWidth, twipsPerPixelX());
    applyPlacement();
}

void FrmKestrupMain::LoadMenus()
{
    FirstRunSetup(m_services, m_installDir).run();
    m_menus->LoadProfileMenu();
    m_menus->LoadSiteMenu();
    m_menus->LoadFieldLabels();
}

bool FrmKestrupMain::AddTrayIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(windowIcon(), this);
        m_tray->setToolTip(trayTip());
        // Given before the icon is shown: a StatusNotifierItem tray reads the
        // menu once, as the icon arrives.
        m_tray->setContextMenu(trayFileMenu(*m_menus, this));
        // Where the icon's own clicks cannot be seen, its activation stands in.
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (m_trayWidgetSeen) return;
                    if (reason == QSystemTrayIcon::Trigger) TrayMessage(kLeftButtonUp);
                    if (reason == QSystemTrayIcon::Context) TrayMessage(kRightButtonUp);
                });
    }
    m_tray->show();
    m_trayAdded = true;
    return true;
}

bool FrmKestrupMain::RemoveTrayIcon()
{
    if (!m_tray || !m_trayAdded) return false;
    m_tray->hide();
    m_trayAdded = false;
    return true;
}

void FrmKestrupMain::setTopTwips(int top)
{
    m_topTwips = top;
    applyPlacement();
}

void FrmKestrupMain::applyPlacement()
{
    const bool outOfSight = m_topTwips >= kHiddenTop;
    setOutOfSight(outOfSight);
    int top = Twips::y(*this, m_topTwips);
    // 15000 twips were below every screen once; today's screens are taller.
    const int left = Twips::x(*this, m_leftTwips);
    if (outOfSight) {
        // No manager draws a frame around it now, so the window itself goes there.
        setGeometry(QRect(QPoint(left, std::max(top, belowEveryScreen())), size()));
    } else {
        move(left, top);
    }
}

void FrmKestrupMain::setOutOfSight(bool outOfSight)
{
    // Window managers keep a managed window's title on the screen, some the
    // whole window, so while hidden the strip is a window no manager places.
    // It still takes the focus the trigger gives it and the keys it types.
    if (windowFlags().testFlag(Qt::X11BypassWindowManagerHint) == outOfSight) return;
    const bool wasVisible = isVisible();
    // A window the manager is still letting go of could be taken back by it,
    // so the other kind of window is a new one; triggers find it by caption.
    hide();
    if (testAttribute(Qt::WA_WState_Created)) destroy(true, false);
    setWindowFlag(Qt::X11BypassWindowManagerHint, outOfSight);
    if (wasVisible) show();
}

int FrmKestrupMain::belowEveryScreen() const
{
    int bottom = 0;
    for (const QScreen* screen : QGuiApplication::screens())
        bottom = std::max(bottom, screen->geometry().bottom() + 1);
    return bottom;
}

void FrmKestrupMain::ToggleVisibility()
{
    setTopTwips(m_hidden ? kShownTop : kHiddenTop);
    m_hidden = !m_hidden;
}

void FrmKestrupMain::TrayMessage(int message)
{
    if (m_inTrayMessage) return;
    m_inTrayMessage = true;
    if (message == kLeftButtonUp) {
        ToggleVisibility();
    } else if (message == kRightButtonUp) {
        show();
        raise();
        activateWindow();
        m_menus->mnu_ShowPos->setVisible(true);
        m_menus->mnu_Help->setVisible(false);
        m_popup(m_menus->mnu_File, m_cursor());
    }
    m_inTrayMessage = false;
}

void FrmKestrupMain::Exit()
{
    if (!RemoveTrayIcon() && m_services.messages)
        m_services.messages->show(QStringLiteral("Tolvane"), QStringLiteral("不能删除图标!"),
                                  MsgButtons::Ok, MsgIcon::None);
    m_exit();
}

void FrmKestrupMain::Textback_Change()
{
    const QString text = m_textback->text();
    const bool token = text.contains(QLatin1String(trigger::kFieldMenu)) ||
                       text.contains(QLatin1String(trigger::kProfileMenu)) ||
                       text.contains(QLatin1String(trigger::kOptionsMenu));
    if (text.contains(QLatin1String(trigger::kFieldMenu))) {
        m_menus->LoadFieldLabels();
        PopupMenu(m_menus->mnu_function, kAlignCenter, QPoint(cursorInClient().x(), 150));
        m_textback->setText(QString());
    }
    if (text.contains(QLatin1String(trigger::kProfileMenu))) {
        m_menus->LoadProfileMenu();
        PopupMenu(m_menus->mnu_Webinfo, kAlignCenter, cursorInClient());
        m_textback->setText(QString());
    }
    if (text.contains(QLatin1String(trigger::kOptionsMenu))) {
        m_menus->LoadSiteMenu();
        m_menus->mnu_Help->setVisible(true);
        m_menus->mnu_ShowPos->setVisible(true);
        m_menus->LoadFieldLabels();
        m_menus->mnu_File->menuAction()->setVisible(true);
        m_menus->mnu_function->menuAction()->setVisible(true);
        m_menus->mnu_IEmanager->menuAction()->setVisible(true);
        PopupMenu(m_menus->mnu_Keypop2, kAlignCenter, cursorInClient());
        m_textback->setText(QString());
    }
    // Out of sight, the strip is no window the manager knows of: it hands the
    // keyboard back, or the keys the user types next would go to it, and a
    // click into the browser would not bring them back.
    if (token && windowFlags().testFlag(Qt::X11BypassWindowManagerHint) && m_services.windows) {
        m_services.windows->returnFocusToManaged();
    }
}

void FrmKestrupMain::PopupMenu(QMenu* menu, int flags, const QPoint& clientPos)
{
    QPoint pos = mapToGlobal(clientPos);
    const int width = menu->sizeHint().width();
    if (flags & kAlignRight)
        pos.rx() -= width;
    else if (flags & kAlignCenter)
        pos.rx() -= width / 2;
    m_popup(menu, pos);
}

void FrmKestrupMain::closeEvent(QCloseEvent* event)
{
    event->ignore();
    m_topTwips = kHiddenTop;
    m_hidden = true;
    // The window cannot be shown again while its close is being handled.
    QMetaObject::invokeMethod(this, &FrmKestrupMain::applyPlacement, Qt::QueuedConnection);
}

void FrmKestrupMain::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) giveFocusToTextback();
    QWidget::changeEvent(event);
}

bool FrmKestrupMain::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) &&
        watched->isWidgetType() && watched->inherits("QSystemTrayIconSys")) {
        m_trayWidgetSeen = true;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // An icon of its own in an X11 tray: the release below opens the file
        // menu, so Qt must not pop the tray's copy of it on the press.
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) return true;
        if (type == QEvent::MouseButtonRelease) {
            if (mouse->button() == Qt::LeftButton) TrayMessage(kLeftButtonUp);
            if (mouse->button() == Qt::RightButton) TrayMessage(kRightButtonUp);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FrmKestrupMain::giveFocusToTextback()
{
    m_textback->setFocus(Qt::OtherFocusReason);
}

QPoint FrmKestrupMain::cursorInClient() const
{
    return mapFromGlobal(m_cursor());
}

double FrmKestrupMain::twipsPerPixelX() const
{
    return Twips::perPixel(logicalDpiX());
}

ComPtr<> FrmKestrupMain::create(const char* progId)
{
    if (!m_services.runtime) {
        PANDREL_LOG_ONCE(
            qCWarning(lcResident, "no component runtime: the menu commands do nothing"));
        return {};
    }
    return m_services.runtime->createByProgId(QString::fromLatin1(progId));
}

} // namespace pandrel
