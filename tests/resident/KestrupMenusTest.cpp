/*
 * Checks how the resident program's menus are filled from two sources: the settings store for
 * profiles, field captions and the recognition mode, and page.txt for the login sites. The first
 * tests cover the helpers underneath, which cut a line at its bars, split bytes into lines and
 * choose between the shipped list and the user's copy. The fixture then builds KestrupMenus over a
 * fake store and a temporary folder. Each loading test writes its data first and then calls the
 * load method, as that call is what brings the data into the actions.
 */
#include "MainFrm/Kestrup/KestrupMenus.h"
#include "MainFrm/Kestrup/SiteList.h"
#include "PrintQString.h"
#include "fakes/FakeSettingsStore.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pandrel;

namespace {

// Field k counts from 1 and exists only when a bar closes it: "caption|address" has one bar, so
// field 2 is empty, and "no bars" has no field 1. Blanks belong to the field, so " a | b |" gives
// " b " untrimmed.
TEST(GetBarField, Cases)
{
    struct Case {
        const char* text;
        short k;
        const char* expected;
    };
    const Case cases[] = {
        {"", 1, ""},
        {"新浪|http://www.sina.com.cn|", 1, "新浪"},
        {"新浪|http://www.sina.com.cn|", 2, "http://www.sina.com.cn"},
        {"新浪|http://www.sina.com.cn|rest|", 2, "http://www.sina.com.cn"},
        {"caption|address", 2, ""},
        {"|addr|", 1, ""},
        {"|addr|", 2, "addr"},
        {" a | b |", 2, " b "},
        {"no bars", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetBarField(QString::fromUtf8(c.text), c.k), QString::fromUtf8(c.expected))
            << c.text << " k=" << c.k;
}

// CR followed by LF is one line end; other pairs are two. "a\r\n\nb" therefore holds an empty line
// between a and b, and so does "a\n\rb". An end after the last line adds no empty line, and empty
// input gives no lines.
TEST(SiteListLines, CrLfOrEitherAloneEndsALine)
{
    struct Case {
        QByteArray bytes;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a|b|", {"a|b|"}},
        {"a|b|\r\nc|d|\r\n", {"a|b|", "c|d|"}},
        {"a|b|\rc|d|", {"a|b|", "c|d|"}},
        {"a|b|\nc|d|\n", {"a|b|", "c|d|"}},
        {"a|b|\nc|d|\r", {"a|b|", "c|d|"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(siteListLines(c.bytes), c.lines) << c.bytes.toStdString();
}

TEST(SiteListLines, TextThatIsNotUtf8IsReadAsGb18030)
{
    QStringEncoder gb("GB18030");
    // Whether this encoder exists depends on how Qt was built, and without it the bytes below
    // would be meaningless.
    ASSERT_TRUE(gb.isValid());
    const QByteArray bytes = gb.encode(QStringLiteral("新浪网|http://www.sina.com.cn|\r\n"));
    EXPECT_EQ(siteListLines(bytes), QStringList{QStringLiteral("新浪网|http://www.sina.com.cn|")});
    EXPECT_EQ(siteListLines(QStringLiteral("搜狐|x|").toUtf8()), QStringList{"搜狐|x|"});
}

// A user edits a site list of their own: the shipped one is the default, the
// first edit copies it into their data folder, and the menu reads the copy.
TEST(SiteListFiles, TheUsersOwnCopyFromTheFirstEdit)
{
    // The "data" folder below the user's directory does not exist yet, so the first edit has to
    // create it along with the copy.
    QTemporaryDir install, user;
    const QString shipped = install.path() + "/page.txt";
    const QString own = user.path() + "/data/page.txt";
    {
        // The inner block closes the file, so its bytes are on disk before anything reads it.
        QFile f(shipped);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("样板|online.htt|\r\n");
    }
    // Root's file, read-only for everyone else.
    QFile::setPermissions(shipped, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    // Looking up the list creates nothing. Only editableSiteListFile makes the copy, after which
    // the same lookup returns the user's file.
    EXPECT_EQ(siteListFile(install.path(), user.path() + "/data"), shipped);
    EXPECT_EQ(editableSiteListFile(install.path(), user.path() + "/data"), own);
    EXPECT_EQ(readSiteListLines(own), QStringList{"样板|online.htt|"});
    // QFile::copy carries permissions over, so a bare copy of the read-only list could not be
    // edited; the write bit has to be there.
    EXPECT_TRUE(QFileInfo(own).permissions() & QFile::WriteOwner);
    EXPECT_EQ(siteListFile(install.path(), user.path() + "/data"), own);

    // What the user saved stays: a later edit opens the same copy.
    {
        QFile f(own);
        // WriteOnly truncates, so the sample line is gone and a second copy from the shipped list
        // would show up as its return.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine|http://mine.example/|\n");
    }
    EXPECT_EQ(editableSiteListFile(install.path(), user.path() + "/data"), own);
    EXPECT_EQ(readSiteListLines(own), QStringList{"mine|http://mine.example/|"});

    // Without a data folder the shipped list is all there is.
    EXPECT_EQ(siteListFile(install.path(), QString()), shipped);
    EXPECT_EQ(editableSiteListFile(install.path(), QString()), shipped);
    // With no shipped list the copy starts empty.
    QTemporaryDir bare;
    EXPECT_EQ(editableSiteListFile(bare.path(), user.path() + "/other"),
              user.path() + "/other/page.txt");
    EXPECT_EQ(readSiteListLines(user.path() + "/other/page.txt"), QStringList{});
}

class KestrupMenusTest : public ::testing::Test {
protected:
    // Replaces the whole file, so a test can call it again for its next list.
    void writePage(const QByteArray& bytes)
    {
        QFile f(dir.path() + "/page.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A profile is a section named by its slot, such as WebInfo4, with the name under key "1".
    void addProfile(int slot, const QString& name)
    {
        store.set(QString("WebInfo%1").arg(slot), "1", name);
    }
    // QAction::isVisible tells whether an entry is hidden, not whether its menu is open, so the
    // lists can be read without a popup.
    QStringList visibleProfiles()
    {
        QStringList names;
        for (int i = 1; i <= 20; ++i)
            if (menus.mnu_Web[i]->isVisible()) names << menus.mnu_Web[i]->text();
        return names;
    }
    // Entries count from 1. Hidden ones are included here, so a tick on an entry out of view is
    // reported too.
    QList<int> ticked(const auto& array)
    {
        QList<int> result;
        for (int i = 1; i < int(array.size()); ++i)
            if (array[i]->isChecked()) result << i;
        return result;
    }
    int visibleSites()
    {
        int n = 0;
        for (int i = 1; i <= 30; ++i)
            n += menus.mnu_IEaddress[i]->isVisible() ? 1 : 0;
        return n;
    }

    QTemporaryDir dir;
    test::FakeSettingsStore store;
    QWidget owner;
    // Comes last because it takes the owner, the store and the folder's path, which must be
    // constructed before it and outlive it.
    KestrupMenus menus{&owner, &store, dir.path()};
};

TEST_F(KestrupMenusTest, TreeStartsAsDesigned)
{
    EXPECT_EQ(menus.mnu_Webinfo->actions().at(0)->text(), "编辑_添加");
    EXPECT_TRUE(menus.mnu_Bar5->isSeparator());
    EXPECT_EQ(menus.mnu_Web[1]->text(), "请添加填表资料");
    EXPECT_TRUE(menus.mnu_Web[1]->isChecked());
    EXPECT_EQ(visibleProfiles(), QStringList{"请添加填表资料"});
    EXPECT_EQ(menus.mnu_IEaddress[1]->text(), "请添加登录网站资料");
    EXPECT_EQ(menus.mnu_Key[3]->text(), "3.关 键 词");
    EXPECT_EQ(menus.mnu_Key[10]->text(), "10.姓    名");
    EXPECT_EQ(menus.mnu_Key[22]->text(), "22");
    QStringList file;
    for (QAction* a : menus.mnu_File->actions())
        file << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(file, (QStringList{"显示/隐藏窗体菜单", "关 于.....", "帮 助", "增强识别", "-",
                                 ".....退 出"}));
    // The recognition entry stands directly before the separator mmbar, here at positions 3 and 4.
    EXPECT_EQ(menus.mnu_File->actions().indexOf(menus.mnu_Recognition),
              menus.mnu_File->actions().indexOf(menus.mmbar) - 1);
    EXPECT_TRUE(menus.mnu_Recognition->isCheckable());
    QStringList options;
    for (QAction* a : menus.mnu_Keypop2->actions())
        options << a->text();
    EXPECT_EQ(options, (QStringList{"选择登录网站", "填表功能扩展", "文 件"}));
}

// Slot 3 is missing, so the list ends after slot 2 and the profile in slot 4 does not appear.
TEST_F(KestrupMenusTest, ProfileMenuListsSlotsUntilTheFirstGapAndTicksFlag)
{
    addProfile(1, "网站登录资料示例");
    addProfile(2, "张三的个人资料");
    addProfile(4, "第四");
    store.set("WebInfo", "Flag", "1");
    menus.LoadProfileMenu();
    EXPECT_EQ(visibleProfiles(), (QStringList{"网站登录资料示例", "张三的个人资料"}));
    EXPECT_EQ(ticked(menus.mnu_Web), QList<int>{1});
}

TEST_F(KestrupMenusTest, ProfileMenuStopsAtTwentyAndFlagOnAnEmptySlotTicksNothingVisible)
{
    for (int i = 1; i <= 21; ++i)
        addProfile(i, QString("P%1").arg(i));
    menus.LoadProfileMenu();
    EXPECT_EQ(visibleProfiles().size(), 20);
    EXPECT_EQ(visibleProfiles().last(), "P20");

    // A store of its own, since the fixture's now holds 21 profiles. Flag 3 points past the two
    // profiles here, so no visible entry may carry the tick.
    test::FakeSettingsStore two;
    two.set("WebInfo1", "1", "a");
    two.set("WebInfo2", "1", "b");
    two.set("WebInfo", "Flag", "3");
    KestrupMenus other(&owner, &two, dir.path());
    other.LoadProfileMenu();
    for (int i = 1; i <= 20; ++i)
        EXPECT_FALSE(other.mnu_Web[i]->isVisible() && other.mnu_Web[i]->isChecked()) << i;
}

// 99999 reads as 0 although it is all digits, while -1 comes through unchanged.
TEST_F(KestrupMenusTest, FlagThatIsNotANumberIsZero)
{
    for (const char* flag : {"", "abc", "99999", "-1"}) {
        store.set("WebInfo", "Flag", flag);
        // Wrapping one side in QString compares the text; two char pointers would compare
        // addresses.
        EXPECT_EQ(menus.currentFlag(), flag == QString("-1") ? -1 : 0) << flag;
    }
}

TEST_F(KestrupMenusTest, SiteMenuReadsAtMostThirtyLines)
{
    QByteArray page;
    for (int i = 1; i <= 35; ++i)
        page += QString("站%1|http://s%1.cn|\r\n").arg(i).toUtf8();
    writePage(page);
    menus.LoadSiteMenu();
    EXPECT_EQ(visibleSites(), 30);
    EXPECT_EQ(menus.mnu_IEaddress[30]->text(), "站30");
    EXPECT_EQ(menus.siteAddress(30), "http://s30.cn");
}

// What ends the list is an empty second field: from a blank line, from an address without its
// closing bar, or from two bars side by side. Good lines after that point are not shown either, so
// the last two cases leave one entry.
TEST_F(KestrupMenusTest, ListEndsAtTheFirstLineWithoutAnAddress)
{
    struct Case {
        QByteArray page;
        int visible;
    };
    const Case cases[] = {
        {"a|http://a|\r\nb|http://b|\r\n\r\nd|http://d|\r\n", 2},
        {"a|http://a|\r\nb|http://b\r\nc|http://c|\r\n", 1},
        {"a|http://a|\r\nb||\r\nc|http://c|\r\n", 1},
    };
    for (const Case& c : cases) {
        writePage(c.page);
        menus.LoadSiteMenu();
        EXPECT_EQ(visibleSites(), c.visible) << c.page.toStdString();
    }
}

// An empty file hides the second site but leaves entry 1 with its caption and address. A missing
// file also leaves the caption, yet clears the address.
TEST_F(KestrupMenusTest, EmptyFileKeepsTheLastLoadAndMissingFileEmptiesEntryOne)
{
    writePage("新浪|http://www.sina.com.cn|\r\n搜狐|http://www.sohu.com|\r\n");
    menus.LoadSiteMenu();
    writePage("");
    menus.LoadSiteMenu();
    EXPECT_EQ(menus.mnu_IEaddress[1]->text(), "新浪");
    EXPECT_EQ(menus.siteAddress(1), "http://www.sina.com.cn");
    EXPECT_EQ(visibleSites(), 1);

    QFile::remove(dir.path() + "/page.txt");
    menus.LoadSiteMenu();
    EXPECT_EQ(menus.mnu_IEaddress[1]->text(), "新浪");
    EXPECT_EQ(menus.siteAddress(1), "");
}

// The exact name becomes a path in the menus' folder. Another case or a trailing blank makes it an
// ordinary address, passed on as written.
TEST_F(KestrupMenusTest, OnlineHttStandsForTheSamplePageOnlyWhenExact)
{
    writePage("样板|online.htt|\r\n大写|Online.htt|\r\n空格|online.htt |\r\n");
    menus.LoadSiteMenu();
    EXPECT_EQ(menus.siteAddress(1), dir.path() + "/online.htt");
    EXPECT_EQ(menus.siteAddress(2), "Online.htt");
    EXPECT_EQ(menus.siteAddress(3), "online.htt ");
}

// Caption 16 is the number, a dot and the text under difi16 in the section Flag points to. Nothing
// is stored for 17, which leaves "17."; 15 keeps its fixed caption.
TEST_F(KestrupMenusTest, CustomCaptionsFollowTheCurrentProfile)
{
    store.set("WebInfo1", "difi16", "点击可修改");
    store.set("WebInfo2", "difi16", "张三1");
    store.set("WebInfo", "Flag", "1");
    menus.LoadFieldLabels();
    EXPECT_EQ(menus.mnu_Key[16]->text(), "16.点击可修改");
    EXPECT_EQ(menus.mnu_Key[17]->text(), "17.");
    store.set("WebInfo", "Flag", "2");
    menus.LoadFieldLabels();
    EXPECT_EQ(menus.mnu_Key[16]->text(), "16.张三1");
    EXPECT_EQ(menus.mnu_Key[15]->text(), "15.密    码");
}

TEST_F(KestrupMenusTest, RecognitionTickFollowsTheStoreEachTimeTheFileMenuOpens)
{
    struct Case {
        const char* stored; // nullptr: no such key
        bool ticked;
    };
    // Alternating, so a tick left from the last opening shows.
    const Case cases[] = {
        {"classic", false}, {nullptr, true},    {"CLASSIC", false},
        {"enhanced", true}, {"classic", false}, {"garbage", true},
    };
    for (const Case& c : cases) {
        // Removes what the previous case stored, so the nullptr case really finds no key.
        store.deleteSection(kApp, "Options");
        if (c.stored) store.set("Options", "Recognition", c.stored);
        // popup() returns without waiting for a choice, and opening is when the tick is taken from
        // the store. Only "classic", in either letter case, clears it; a missing or unknown value
        // counts as enhanced.
        menus.mnu_File->popup(QPoint(0, 0));
        EXPECT_EQ(menus.mnu_Recognition->isChecked(), c.ticked)
            << (c.stored ? c.stored : "(missing)");
        menus.mnu_File->hide();
    }
}

} // namespace
