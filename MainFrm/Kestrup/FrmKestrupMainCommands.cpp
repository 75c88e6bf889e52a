// The menu and button commands of the resident window.
#include "DeepIdx/IKeyTxt.h"
#include "MainFrm/Kestrup/EditorPage.h"
#include "MainFrm/Kestrup/FrmAbout.h"
#include "MainFrm/Kestrup/FrmKestrupMain.h"
#include "MainFrm/Kestrup/SiteList.h"
#include "common/StoreLayout.h"
#include "components/IFindIE.h"
#include "platform/BrowserAccess.h"
#include "platform/ClassIds.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "sendIEtxt/Glintel.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>

#ifndef PANDREL_CHECK_WORD
#error "PANDREL_CHECK_WORD must be set by the build"
#endif

namespace pandrel {

// Ticks act like a radio group: all are cleared, then the chosen one is set. setChecked raises no
// triggered signal, so changing the ticks here does not run a command again.
void FrmKestrupMain::mnu_Web_Click(int index)
{
    if (index < 1 || index > KestrupMenus::kProfiles) return;
    for (int i = 1; i <= KestrupMenus::kProfiles; ++i)
        m_menus->mnu_Web[i]->setChecked(false);
    m_menus->mnu_Web[index]->setChecked(true);
    // The fill object is given no profile number, so the choice is stored before that object is
    // created.
    if (m_services.settings) StoreLayout::setFlag(*m_services.settings, index);
    // The fill runs in the object's final release.
    create(progid::Fillin).reset();
}

// The strip takes the keyboard back only after tagBack has succeeded. When it returns false, the
// active window and the focus stay as they are.
void FrmKestrupMain::mnu_Key_Click(int index)
{
    if (!tagBack(index)) return;
    activateWindow();
    giveFocusToTextback();
}

void FrmKestrupMain::runKey(int index)
{
    tagBack(index);
}

bool FrmKestrupMain::tagBack(int index)
{
    if (index < 1 || index > KestrupMenus::kFields) return false;
    for (int i = 1; i <= KestrupMenus::kFields; ++i)
        m_menus->mnu_Key[i]->setChecked(false);
    m_menus->mnu_Key[index]->setChecked(true);
    ComPtr<> object = create(progid::KeyTxt);
    // keyTxt is a plain pointer obtained from object, so object has to stay in scope until TagBack
    // has returned.
    IKeyTxt* keyTxt = object.as<IKeyTxt>(IID_IKeyTxt);
    if (!keyTxt) return false;
    keyTxt->TagBack(short(index), QStringLiteral(PANDREL_CHECK_WORD));
    return true;
}

void FrmKestrupMain::mnu_IEaddress_Click(int index)
{
    if (index < 1 || index > KestrupMenus::kSites) return;
    ComPtr<> object = create(progid::FindIE);
    IFindIE* finder = object.as<IFindIE>(IID_IFindIE);
    // The ticks move only once the finder is there, so a failed creation keeps the former site
    // ticked.
    if (!finder) return;
    for (int i = 1; i <= KestrupMenus::kSites; ++i)
        m_menus->mnu_IEaddress[i]->setChecked(false);
    m_menus->mnu_IEaddress[index]->setChecked(true);
    if (IBrowser* browser = finder->IEnow()) browser->setVisible(true);
    const QString address = m_menus->siteAddress(index);
    // IEnow is asked again for the navigation, and each result is checked by itself. A site with
    // an empty address still brings the browser into view but leaves its page alone.
    if (IBrowser* browser = finder->IEnow(); browser && !address.isEmpty())
        browser->navigate(address);
    object.reset();
}

void FrmKestrupMain::mnu_EngingEdit1_Click()
{
    const QString file = editableSiteListFile(m_installDir, m_userDir);
    // A missing shell and a failed open both go on to the message, which shows the path.
    if (m_services.shell && m_services.shell->openDocument(file, m_installDir)) return;
    // With no program for text files the user can still edit the list, given
    // where it is.
    if (m_services.messages)
        m_services.messages->show(QStringLiteral("[Pandrel]提示"),
                                  QStringLiteral("没有可以打开网站列表的程序。网站列表文件在：\n") +
                                      QDir::toNativeSeparators(file) +
                                      QStringLiteral("\n请用文本编辑器打开修改。"),
                                  MsgButtons::Ok, MsgIcon::Information);
}

void FrmKestrupMain::mnu_WebEdit1_Click()
{
    // The namespace is needed: inside the class the plain name finds this member, which takes no
    // arguments, and hides the free function.
    pandrel::mnu_WebEdit1_Click(m_services, m_installDir);
}

void FrmKestrupMain::mnu_Help_Click()
{
    if (!m_services.browser) return;
    std::unique_ptr<IBrowser> browser = m_services.browser->createBrowser();
    if (!browser) return;
    browser->setToolBar(true);
    browser->setMenuBar(true);
    browser->setVisible(true);
    browser->navigate(m_installDir + QStringLiteral("/help.htm"));
}

void FrmKestrupMain::mnu_About_Click()
{
    // m_about is a QPointer and turns null when the box is deleted, so a new one is built then;
    // otherwise the existing box is shown again.
    if (!m_about) m_about = new FrmAbout(this);
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

void FrmKestrupMain::mnu_Recognition_Click()
{
    // The entry's tick has already moved; the store says which mode was on.
    if (m_services.settings) {
        ISettingsStore& store = *m_services.settings;
        const bool enhanced = StoreLayout::recognition(store) == StoreLayout::Recognition::Enhanced;
        if (!StoreLayout::setRecognition(store, enhanced ? StoreLayout::Recognition::Classic
                                                         : StoreLayout::Recognition::Enhanced))
            qCWarning(lcResident, "the recognition mode could not be saved");
    }
    // Reading the store again sets the tick from what it really holds. If a save fails and the
    // store still says Enhanced, the entry the click unticked is ticked again.
    m_menus->LoadRecognition();
}

// Menus open to the left of the strip: kAlignRight puts a menu's right edge at the button's left
// edge. With left at 2 and a menu 150 pixels wide, it starts at client x -148. An index outside 0
// to 4 opens nothing but still returns the focus.
void FrmKestrupMain::Glintel1_MouseUp(int index, short, short, float, float)
{
    ComPtr<> fillin;
    const int left = index >= 0 && index < 5 && m_buttons[index] ? m_buttons[index]->x() : 2;
    switch (index) {
    case 0:
        fillin = create(progid::Fillin);
        break;
    case 1:
        m_menus->LoadProfileMenu();
        PopupMenu(m_menus->mnu_Webinfo, kAlignRight, QPoint(left, cursorInClient().y()));
        break;
    case 2:
        m_menus->LoadSiteMenu();
        PopupMenu(m_menus->mnu_IEmanager, kAlignRight, QPoint(left, cursorInClient().y()));
        break;
    case 3:
        // The tray's right click opens this same menu with the opposite two settings, so both are
        // set at each opening.
        m_menus->mnu_Help->setVisible(true);
        m_menus->mnu_ShowPos->setVisible(false);
        PopupMenu(m_menus->mnu_File, kAlignRight, QPoint(left, cursorInClient().y()));
        break;
    case 4:
        m_menus->LoadFieldLabels();
        PopupMenu(m_menus->mnu_function, kAlignRight, QPoint(left, 80));
        break;
    default:
        break;
    }
    giveFocusToTextback();
    // Button 0 fills only now, after the focus is back on the text box.
    fillin.reset();
}

} // namespace pandrel
