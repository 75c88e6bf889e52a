// The resident program's menus as the bundled browser shows them itself on a
// Wayland desktop: what a trigger's page pops up, the entries as the resident
// program hands them over, and the choice naming the window it came from. A
// stand-in of the resident program's interface answers on the test's bus.
#include "browser/ResidentMenu.h"
#include "components/browseraccess/BrowserInterface.h"
#include "components/residentinterface/KestrupInterface.h"

#include <QAction>
#include <QDBusConnection>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace pandrel;

namespace {

class FakeResident : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pandrel.Kestrup")
public:
    QString profiles;
    QStringList asked;
    struct Choice {
        QString command;
        int index;
        QString service;
        uint window;
    };
    std::vector<Choice> choices;

public slots:
    QString ProfileMenu()
    {
        asked << QStringLiteral("profiles");
        return profiles;
    }
    QString FieldMenu()
    {
        asked << QStringLiteral("fields");
        return QStringLiteral(
            R"({"title":"","entries":[{"text":"网站名称","command":"mnu_Key","index":1,"visible":true}]})");
    }
    QString SiteMenu()
    {
        asked << QStringLiteral("sites");
        return QStringLiteral(R"({"title":"","entries":[]})");
    }
    bool Choose(const QString& command, int index, const QString& service, uint window)
    {
        choices.push_back({command, index, service, window});
        return true;
    }
};

// The stand-in answers on the test's bus for as long as this lives, also
// when a test ends early.
struct OnTheBus {
    explicit OnTheBus(FakeResident& resident)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        registered = bus.isConnected() &&
                     bus.registerObject(KestrupInterface::kObjectPath, &resident,
                                        QDBusConnection::ExportAllSlots) &&
                     bus.registerService(KestrupInterface::kService);
    }
    ~OnTheBus()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(KestrupInterface::kService);
        bus.unregisterObject(KestrupInterface::kObjectPath);
    }
    bool registered = false;
};

TEST(ResidentMenu, EachTriggersPageBringsItsMenu)
{
    using K = ResidentMenu::Kind;
    const std::pair<QStringList, K> cases[] = {
        {{QStringLiteral("Trellin.KEY1pop")}, K::Profiles},
        {{QStringLiteral("quopple.POPIT")}, K::Fields},
        {{QStringLiteral("Verdane.KEY2pop")}, K::Sites},
        {{QStringLiteral("Plenvo.Fillin"), QStringLiteral("Trellin.KEY1pop")}, K::Profiles},
        {{QStringLiteral("Plenvo.Fillin")}, K::None},
        {{}, K::None},
    };
    for (const auto& [ids, kind] : cases)
        EXPECT_EQ(ResidentMenu::kindOf(ids), kind) << ids.join(QLatin1Char(',')).toStdString();
}

TEST(ResidentMenu, ShowsTheEntriesAsHandedOverAndNamesTheWindowOfTheChoice)
{
    FakeResident resident;
    // Hidden entries stay out; a tick shows; an ampersand is a character.
    resident.profiles = QStringLiteral(R"({"title":"","entries":[
        {"text":"编辑_添加","command":"mnu_WebEdit1","index":0,"visible":true},
        {"separator":true,"visible":true},
        {"text":"张三&李四","command":"mnu_Web","index":1,"checked":true,"visible":true},
        {"text":"藏起来","command":"mnu_Web","index":2,"visible":false},
        {"text":"公司","command":"mnu_Web","index":3,"checked":false,"visible":true}]})");
    OnTheBus on(resident);
    ASSERT_TRUE(on.registered);

    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    ResidentMenu menus(QStringLiteral("/nonexistent"));
    QSignalSpy chosen(&menus, &ResidentMenu::chosen);
    menus.show(ResidentMenu::Kind::Profiles, 7, &owner, owner.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return menus.openMenu() && menus.openMenu()->isVisible(); }, 10000));
    QMenu* menu = menus.openMenu();
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator()
                      ? QStringLiteral("-")
                      : a->text() + (a->isChecked() ? QStringLiteral("✓") : QString()));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("编辑_添加"), QStringLiteral("-"),
                                  QStringLiteral("张三&&李四✓"), QStringLiteral("公司")}));
    EXPECT_EQ(resident.asked, QStringList{QStringLiteral("profiles")});
    // No entry is chosen as it opens: Down Down (the editor entry, then past
    // the separator) Return chooses the first profile, as in the resident
    // program's own menu.
    EXPECT_EQ(menu->activeAction(), nullptr);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !resident.choices.empty(); }, 10000));
    EXPECT_EQ(resident.choices[0].command, QStringLiteral("mnu_Web"));
    EXPECT_EQ(resident.choices[0].index, 1);
    EXPECT_EQ(resident.choices[0].service, QString(BrowserInterface::kService));
    EXPECT_EQ(resident.choices[0].window, 7u);
    EXPECT_EQ(chosen.size(), 1);
}

// The menu is drawn inside the window, so no compositor moves the keyboard
// to a popup and back: the window's next shortcut must not be lost. The
// keyboard goes back to the box that had it; a click elsewhere closes it.
TEST(ResidentMenu, TheMenuIsPartOfTheWindowAndGivesTheKeyboardBack)
{
    FakeResident resident;
    resident.profiles = QStringLiteral(R"({"title":"","entries":[
        {"text":"编辑_添加","command":"mnu_WebEdit1","index":0,"visible":true},
        {"separator":true,"visible":true},
        {"text":"公司","command":"mnu_Web","index":1,"visible":true}]})");
    OnTheBus on(resident);
    ASSERT_TRUE(on.registered);

    QWidget owner;
    owner.resize(300, 200);
    QLineEdit box(&owner);
    QWidget elsewhere(&owner);
    elsewhere.setGeometry(0, 150, 300, 50);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    box.setFocus();
    ResidentMenu menus(QStringLiteral("/nonexistent"));

    const auto open = [&] {
        menus.show(ResidentMenu::Kind::Profiles, 3, &box, owner.mapToGlobal(QPoint(280, 10)));
        return QTest::qWaitFor([&] { return menus.openMenu() && menus.openMenu()->isVisible(); },
                               10000);
    };
    ASSERT_TRUE(open());
    QMenu* menu = menus.openMenu();
    EXPECT_FALSE(menu->isWindow());
    EXPECT_EQ(menu->window(), &owner);
    // Kept inside the window, however near its edge it was asked for.
    EXPECT_TRUE(owner.rect().contains(menu->geometry())) << menu->geometry().x();
    EXPECT_TRUE(menu->hasFocus());
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !resident.choices.empty(); }, 10000));
    EXPECT_EQ(resident.choices[0].index, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menus.openMenu() == nullptr; }, 5000));
    EXPECT_TRUE(box.hasFocus());

    ASSERT_TRUE(open());
    QTest::mouseClick(&elsewhere, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menus.openMenu() == nullptr; }, 5000));
    EXPECT_EQ(resident.choices.size(), 1u);
}

TEST(ResidentMenu, NoResidentProgramToStartShowsNoMenu)
{
    QWidget owner;
    ResidentMenu menus(QStringLiteral("/nonexistent"));
    QSignalSpy failed(&menus, &ResidentMenu::failed);
    menus.show(ResidentMenu::Kind::Fields, 1, &owner, QPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return failed.size() == 1; }, 5000));
    EXPECT_EQ(menus.openMenu(), nullptr);
}

} // namespace

#include "ResidentMenuTest.moc"
