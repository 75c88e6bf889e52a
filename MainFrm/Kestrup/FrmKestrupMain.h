#pragma once

#include "MainFrm/Kestrup/FrmAbout.h"
#include "MainFrm/Kestrup/KestrupMenus.h"
#include "common/TriggerProtocol.h"
#include "platform/Component.h"
#include "platform/Services.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

class QLineEdit;
class QMenu;
class QSystemTrayIcon;

namespace pandrel {

Q_DECLARE_LOGGING_CATEGORY(lcResident)

class Glintel;

// The resident window: a narrow always-on-top strip with five image buttons
// over the hidden text box that receives the trigger tokens. It is never
// hidden in the window system's sense; hiding moves it below every screen.
class FrmKestrupMain final : public QWidget {
    Q_OBJECT
public:
    using PopupHandler = std::function<void(QMenu* menu, const QPoint& globalPos)>;
    using CursorSource = std::function<QPoint()>;

    static constexpr const char* kCaption = trigger::kResidentCaption;
    static constexpr int kShownTop = 15;
    static constexpr int kHiddenTop = 15000;
    // Popup alignment flags.
    static constexpr int kAlignLeft = 0;
    static constexpr int kAlignCenter = 4;
    static constexpr int kAlignRight = 8;
    // Icon mouse messages.
    static constexpr int kLeftButtonUp = 514;
    static constexpr int kRightButtonUp = 517;

    // userDir is the user's data folder, where their own site list goes.
    FrmKestrupMain(const Services& services, const QString& installDir,
                   const QString& userDir = QString(), QWidget* parent = nullptr);
    ~FrmKestrupMain() override;

    // Test seams: how popups are shown, where the pointer is, how the program ends.
    void setPopupHandler(PopupHandler handler) { m_popup = std::move(handler); }
    void setCursorSource(CursorSource source) { m_cursor = std::move(source); }
    void setExitHandler(std::function<void()> handler) { m_exit = std::move(handler); }

    // Started by the desktop's autostart entry, maybe before its tray.
    void setStartedAtLogin(bool atLogin) { m_startedAtLogin = atLogin; }
    // Start-up after the single-instance check: placement, icon, menus.
    void Form_Load();
    void LoadMenus();
    void ToggleVisibility();
    void TrayMessage(int message);
    void Exit();
    bool AddTrayIcon();
    bool RemoveTrayIcon();

    void Textback_Change();

    void mnu_Web_Click(int index);
    void mnu_Key_Click(int index);
    // The field menu's command alone, for a choice made outside the resident
    // window: the keyboard is not taken back to the strip.
    void runKey(int index);
    void mnu_IEaddress_Click(int index);
    void mnu_EngingEdit1_Click();
    void mnu_WebEdit1_Click();
    void mnu_Help_Click();
    void mnu_About_Click();
    void mnu_Recognition_Click();
    void Glintel1_MouseUp(int index, short button, short shift, float x, float y);

    // Pops a menu up at a client position with the given alignment.
    void PopupMenu(QMenu* menu, int flags, const QPoint& clientPos);

    bool hiddenFlag() const { return m_hidden; }
    int topTwips() const { return m_topTwips; }
    int leftTwips() const { return m_leftTwips; }
    bool trayAdded() const { return m_trayAdded; }
    KestrupMenus& menus() { return *m_menus; }
    QLineEdit* Textback() const { return m_textback; }
    Glintel* Glintel1(int index) const;
    // True when button index came from the registered control.
    bool isRegisteredControl(int index) const;
    FrmAbout* aboutBox() const { return m_about; }
    QString installDir() const { return m_installDir; }

    static QString trayTip();
    static int leftEdgeTwips(int screenWidthPixels, double twipsPerPixel);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createButtons();
    void setTopTwips(int top);
    void applyPlacement();
    void setOutOfSight(bool outOfSight);
    int belowEveryScreen() const;
    void giveFocusToTextback();
    QPoint cursorInClient() const;
    double twipsPerPixelX() const;
    ComPtr<> create(const char* progId);
    // Ticks the field and runs the single-field fill; false when its object
    // cannot be created.
    bool tagBack(int index);

    Services m_services;
    QString m_installDir;
    QString m_userDir;
    KestrupMenus* m_menus = nullptr;
    QLineEdit* m_textback = nullptr;
    std::array<Glintel*, 5> m_buttons{};
    std::array<ComPtr<>, 5> m_buttonObjects{};
    QSystemTrayIcon* m_tray = nullptr;
    QPointer<FrmAbout> m_about;
    bool m_hidden = false;
    bool m_trayAdded = false;
    bool m_inTrayMessage = false;
    bool m_trayWidgetSeen = false;
    bool m_startedAtLogin = false;
    int m_topTwips = kShownTop;
    int m_leftTwips = 0;
    PopupHandler m_popup;
    CursorSource m_cursor;
    std::function<void()> m_exit;
};

} // namespace pandrel
