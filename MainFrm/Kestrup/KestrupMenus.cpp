/*
 * Builds the strip's popup menus once and refills their captions, visibility and ticks from the
 * settings store and the site list file. The constructor makes a fixed number of profile, site and
 * field entries, and the Load methods change those entries instead of adding or removing them. The
 * owner therefore calls the matching Load method before it pops a menu up. A chosen entry only
 * emits a signal with its number, counted from 1, and the owner carries out the command. For a
 * site, the owner then asks siteAddress for the address that the last LoadSiteMenu kept.
 */
#include "MainFrm/Kestrup/KestrupMenus.h"

#include "MainFrm/Kestrup/SiteList.h"
#include "common/StoreLayout.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <limits>

namespace pandrel {

namespace {

// The empty first string makes the field number the index. Captions end at 15, so
// kFirstCustomField must not exceed 16, or the constructor would read past the end.
const char* const kFieldCaptions[] = {"",
                                      "1.网站名称",
                                      "2.网    址",
                                      "3.关 键 词",
                                      "4.网站简介",
                                      "5.公司名称",
                                      "6.地    址",
                                      "7.邮    编",
                                      "8.登 录 名",
                                      "9.城    市",
                                      "10.姓    名",
                                      "11.电子邮件",
                                      "12.电    话",
                                      "13.传    真",
                                      "14.身份证号",
                                      "15.密    码"};

QAction* addEntry(QMenu* menu, const QString& caption, bool visible = true)
{
    QAction* action = menu->addAction(caption);
    action->setVisible(visible);
    return action;
}

// A checkable entry moves its own tick before its command runs. The commands
// set the ticks themselves, so that move is taken back first: a command that
// cannot run (its object cannot be created) leaves the ticks as they were.
template <class Command> void onChoice(QAction* entry, QObject* receiver, Command command)
{
    // checked is the state after the click. A click on a ticked entry arrives as false, so true is
    // put back before the command runs. setChecked emits toggled, not triggered, so this does not
    // call itself.
    QObject::connect(entry, &QAction::triggered, receiver, [entry, command](bool checked) {
        entry->setChecked(!checked);
        command();
    });
}

} // namespace

// Qt takes a single & in a menu text as the mark of a shortcut letter. A name such as A&B becomes
// A&&B and is displayed as A&B.
QString menuText(const QString& caption)
{
    QString text = caption;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// The settings pointer is kept and not owned, so the store must outlive this object. It may be
// null, and the methods that read it check for that.
KestrupMenus::KestrupMenus(QWidget* owner, ISettingsStore* settings, const QString& installDir,
                           const QString& userDir)
    : QObject(owner), m_settings(settings), m_installDir(installDir), m_userDir(userDir)
{
    mnu_Webinfo = new QMenu(QStringLiteral("选择填表资料"), owner);
    mnu_Webinfo->setObjectName(QStringLiteral("mnu_Webinfo"));
    mnu_WebEdit1 = addEntry(mnu_Webinfo, QStringLiteral("编辑_添加"));
    mnu_Bar5 = mnu_Webinfo->addSeparator();
    for (int i = 1; i <= kProfiles; ++i) {
        // Entry 1 starts visible with a prompt to add data, so the menu has a line to show before
        // any profile exists. The others stay hidden until LoadProfileMenu finds names for them.
        QAction* entry =
            addEntry(mnu_Webinfo, i == 1 ? QStringLiteral("请添加填表资料") : QString(), i == 1);
        entry->setCheckable(true);
        entry->setChecked(i == 1);
        onChoice(entry, this, [this, i] { emit webClicked(i); });
        mnu_Web[i] = entry;
    }

    // The site, field and file menus are submenus of this one, which the options token opens
    // whole. The strip's buttons pop the same submenus up on their own, so a change made for one
    // opening shows in the other.
    mnu_Keypop2 = new QMenu(QStringLiteral("KEY2mnu"), owner);
    mnu_Keypop2->setObjectName(QStringLiteral("mnu_Keypop2"));
    mnu_IEmanager = mnu_Keypop2->addMenu(QStringLiteral("选择登录网站"));
    mnu_IEmanager->setObjectName(QStringLiteral("mnu_IEmanager"));
    mnu_EngingEdit1 = addEntry(mnu_IEmanager, QStringLiteral("编辑_添加"));
    mnu_Bar6 = mnu_IEmanager->addSeparator();
    for (int i = 1; i <= kSites; ++i) {
        QAction* entry = addEntry(
            mnu_IEmanager, i == 1 ? QStringLiteral("请添加登录网站资料") : QString(), i == 1);
        entry->setCheckable(true);
        onChoice(entry, this, [this, i] { emit siteClicked(i); });
        mnu_IEaddress[i] = entry;
    }

    mnu_function = mnu_Keypop2->addMenu(QStringLiteral("填表功能扩展"));
    mnu_function->setObjectName(QStringLiteral("mnu_function"));
    for (int i = 1; i <= kFields; ++i) {
        // Fields from kFirstCustomField on show just their number until LoadFieldLabels adds the
        // user's label.
        QAction* entry = addEntry(mnu_function, i < StoreLayout::kFirstCustomField
                                                    ? QString::fromUtf8(kFieldCaptions[i])
                                                    : QString::number(i));
        entry->setCheckable(true);
        onChoice(entry, this, [this, i] { emit keyClicked(i); });
        mnu_Key[i] = entry;
    }

    mnu_File = mnu_Keypop2->addMenu(QStringLiteral("文 件"));
    mnu_File->setObjectName(QStringLiteral("mnu_File"));
    mnu_ShowPos = addEntry(mnu_File, QStringLiteral("显示/隐藏窗体菜单"));
    mnu_About = addEntry(mnu_File, QStringLiteral("关 于....."));
    mnu_Help = addEntry(mnu_File, QStringLiteral("帮 助"));
    mnu_Recognition = addEntry(mnu_File, QStringLiteral("增强识别"));
    mnu_Recognition->setCheckable(true);
    mnu_Recognition->setChecked(true);
    // The strip's button, the icon and the options token each open this menu,
    // and another program may change the mode between two openings.
    connect(mnu_File, &QMenu::aboutToShow, this, &KestrupMenus::LoadRecognition);
    mmbar = mnu_File->addSeparator();
    mnu_Exit = addEntry(mnu_File, QStringLiteral(".....退 出"));
}

// Gives 0 for a missing store, for text that is not a number and for a number too large for a
// short. Text of 3 with spaces around it gives 3, while 40000 gives 0 instead of wrapping to a
// negative number.
short KestrupMenus::currentFlag() const
{
    if (!m_settings) return 0;
    bool ok = false;
    const int flag = StoreLayout::flagText(*m_settings).trimmed().toInt(&ok);
    if (!ok || flag < std::numeric_limits<short>::min() || flag > std::numeric_limits<short>::max())
        return 0;
    return short(flag);
}

QString KestrupMenus::siteAddress(int index) const
{
    return index >= 1 && index <= kSites ? m_siteAddress[index] : QString();
}

void KestrupMenus::LoadProfileMenu()
{
    // Entry 1 is left out of the hiding, so its prompt stays when no profile has a name.
    for (int n = 2; n <= kProfiles; ++n)
        mnu_Web[n]->setVisible(false);
    if (m_settings) {
        for (int n = 1; n <= kProfiles; ++n) {
            const QString name = StoreLayout::fieldValue(*m_settings, n, 1);
            // The first profile without a name ends the list: with names in 1, 2 and 4, only 1 and
            // 2 are shown.
            if (name.isEmpty()) break;
            mnu_Web[n]->setText(menuText(name));
            mnu_Web[n]->setVisible(true);
            mnu_Web[n]->setChecked(false);
        }
    }
    const short flag = currentFlag();
    // The range check protects the array index, and a flag of 0 ticks no entry.
    if (flag >= 1 && flag <= kProfiles) mnu_Web[flag]->setChecked(true);
}

void KestrupMenus::LoadSiteMenu()
{
    for (int n = 2; n <= kSites; ++n)
        mnu_IEaddress[n]->setVisible(false);
    const std::optional<QStringList> lines =
        readSiteListLines(siteListFile(m_installDir, m_userDir));
    if (!lines) {
        // Entry 1 stays visible without a list, so its old address is dropped and a click on it
        // cannot open a former site.
        m_siteAddress[1].clear();
        return;
    }
    int n = 0;
    for (const QString& line : *lines) {
        // n is the line's number and also its entry's. Lines beyond kSites are ignored, which
        // keeps the index inside the arrays.
        if (++n > kSites) break;
        QString address = GetBarField(line, 2);
        if (address == QLatin1String("online.htt"))
            address = m_installDir + QStringLiteral("/online.htt");
        // Stored before the test for empty, so a first line without an address also clears what
        // entry 1 would open.
        m_siteAddress[n] = address;
        if (address.isEmpty()) break;
        mnu_IEaddress[n]->setText(menuText(GetBarField(line, 1)));
        mnu_IEaddress[n]->setVisible(true);
    }
}

void KestrupMenus::LoadFieldLabels()
{
    const short flag = currentFlag();
    for (int k = StoreLayout::kFirstCustomField; k <= kFields; ++k) {
        const QString label =
            m_settings ? StoreLayout::customLabel(*m_settings, flag, k) : QString();
        // The number goes in before the label, so a label that itself contains %1 is shown as
        // typed. A field without a label shows its number and the dot.
        mnu_Key[k]->setText(menuText(QStringLiteral("%1.%2").arg(k).arg(label)));
    }
}

void KestrupMenus::LoadRecognition()
{
    // Without a store the mode counts as enhanced, which matches the tick the constructor sets.
    const bool enhanced =
        !m_settings || StoreLayout::recognition(*m_settings) == StoreLayout::Recognition::Enhanced;
    mnu_Recognition->setChecked(enhanced);
}

} // namespace pandrel
