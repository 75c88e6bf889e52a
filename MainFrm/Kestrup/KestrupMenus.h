#pragma once

#include "common/StoreLayout.h"

#include <QObject>
#include <QString>
#include <array>

class QAction;
class QMenu;
class QWidget;

namespace pandrel {

// Every popup menu of the resident window and the routines that fill the parts
// that change at run time. Menu arrays are indexed by meaning: profile slot,
// site number, field number; index 0 is never used.
class KestrupMenus final : public QObject {
    Q_OBJECT
public:
    static constexpr int kProfiles = 20;
    static constexpr int kSites = 30;
    static constexpr int kFields = StoreLayout::kFieldCount;

    // userDir holds the user's own site list once they have edited it.
    KestrupMenus(QWidget* owner, ISettingsStore* settings, const QString& installDir,
                 const QString& userDir = QString());

    void LoadProfileMenu();
    void LoadSiteMenu();
    void LoadFieldLabels();
    // Ticks 增强识别 by the stored mode; the file menu calls it as it opens.
    void LoadRecognition();

    // The current profile's slot: "Flag" as a 16-bit integer, 0 when empty or
    // not a number.
    short currentFlag() const;
    QString siteAddress(int index) const;

    QMenu* mnu_Webinfo;
    QAction* mnu_WebEdit1;
    QAction* mnu_Bar5;
    std::array<QAction*, kProfiles + 1> mnu_Web{};

    QMenu* mnu_Keypop2;
    QMenu* mnu_IEmanager;
    QAction* mnu_EngingEdit1;
    QAction* mnu_Bar6;
    std::array<QAction*, kSites + 1> mnu_IEaddress{};
    QMenu* mnu_function;
    std::array<QAction*, kFields + 1> mnu_Key{};
    QMenu* mnu_File;
    QAction* mnu_ShowPos;
    QAction* mnu_About;
    QAction* mnu_Help;
    QAction* mnu_Recognition;
    QAction* mmbar;
    QAction* mnu_Exit;

signals:
    void webClicked(int index);
    void keyClicked(int index);
    void siteClicked(int index);

private:
    ISettingsStore* m_settings;
    QString m_installDir;
    QString m_userDir;
    // Entry n holds the address of site entry n.
    std::array<QString, kSites + 1> m_siteAddress{};
};

// A caption taken from user data: an ampersand shows as itself.
QString menuText(const QString& caption);

} // namespace pandrel
