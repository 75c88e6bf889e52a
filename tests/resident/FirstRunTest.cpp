/*
 * Drives FirstRunSetup, and in two tests BrowserRegistration directly, against a fake settings
 * store and a real SqliteRegistry in a temporary directory. The value RegAlready in section Tag
 * steers a run: with the marker set, a start just updates Mypath, and without it the samples are
 * seeded and the browser buttons and menu entries registered. Tests that need a second full run in
 * one fixture therefore empty the marker first. Results are read back from the store, from the
 * machine and user hives and from the recorded message boxes.
 */
#include "MainFrm/Kestrup/FirstRunSetup.h"
#include "PrintQString.h"
#include "browserintegration/BrowserKeys.h"
#include "browserintegration/BrowserRegistration.h"
#include "common/RegMod.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeSettingsStore.h"
#include "platform/Services.h"
#include "platform/sqlite/SqliteRegistry.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace pandrel;

namespace {

const QString kDir = QStringLiteral("/opt/pandrel");
const QString kIeKey = QStringLiteral("Software\\Microsoft\\Internet Explorer");
const QString kVersionKey = kIeKey + QStringLiteral("\\ActiveX Compatibility");

class FirstRunTest : public ::testing::Test {
protected:
    // CmdMapping has to exist before a run, because the buttons get their command numbers under it
    // and setup does not create it.
    void SetUp() override
    {
        registry =
            std::make_unique<SqliteRegistry>(dir.path() + "/user.db", dir.path() + "/machine.db");
        // The browser creates CmdMapping when it is installed.
        registry->createKey(RegRoot::Users, BrowserKeys::cmdMapping());
        services.settings = &store;
        services.registry = registry.get();
        services.messages = &messages;
    }
    // Builds a new FirstRunSetup for each call, so two calls behave like two program starts on the
    // same store and registry.
    void run(const QString& installDir = kDir) { FirstRunSetup(services, installDir).run(); }
    // An empty name reads the default value of the key, which is where the menu entries keep their
    // script path.
    QString reg(RegRoot root, const QString& key, const QString& name)
    {
        return RegMod(*registry).readText(root, key, name);
    }
    // Looks at the machine hive alone; buttons that ended up in the user's hive do not show here.
    QStringList buttons()
    {
        return registry->subKeys(RegRoot::LocalMachine, BrowserKeys::extensions());
    }
    void setVersion(const RegValue& value)
    {
        registry->createKey(RegRoot::LocalMachine, kVersionKey);
        registry->setValue(RegRoot::LocalMachine, kVersionKey, "Version", value);
    }

    // Declared before the registry so that it is destroyed after it: the database files are closed
    // before their directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<SqliteRegistry> registry;
    test::FakeSettingsStore store;
    test::FakeMessageBoxes messages;
    Services services;
};

TEST_F(FirstRunTest, FirstStartSeedsSamplesMarkerAndRegistration)
{
    run();
    EXPECT_EQ(store.get("WebInfo", "Mypath"), kDir);
    EXPECT_EQ(store.get("WebInfo1", "1"), "网站登录资料示例");
    EXPECT_EQ(store.get("WebInfo2", "1"), "张三的个人资料");
    EXPECT_EQ(store.get("WebInfo1", "3"), "jieyan , 戒烟, 吸烟与健康");
    EXPECT_EQ(store.get("WebInfo2", "8"), "Corvask");
    EXPECT_EQ(store.get("WebInfo1", "difi16"), "点击可修改");
    EXPECT_EQ(store.get("WebInfo2", "difi22"), "张三7");
    for (const char* key : {"2", "3", "4"}) {
        // The fake lists its keys in lower case. The lookup proves that the key was really
        // written, with an empty value, and is not just missing.
        const test::FakeSettingsStore::Key stored{"mervale", "webinfo2", key};
        EXPECT_TRUE(store.all().count(stored)) << key;
        EXPECT_EQ(store.get("WebInfo2", key), "") << key;
    }
    // The password goes through the protected write only.
    EXPECT_EQ(store.protectedValue(kApp, "WebInfo1", "15").size(), 8);
    // A plain read of the same key must not give the password back.
    EXPECT_NE(store.get("WebInfo1", "15"), store.protectedValue(kApp, "WebInfo1", "15"));
    // A single bar is a tag list without names; learned names are added between bars, as in
    // "|company|".
    for (int k = 1; k <= 22; ++k)
        EXPECT_EQ(store.get("Tag", QString::number(k)), "|") << k;
    EXPECT_EQ(store.get("WebInfo", "Flag"), "1");
    EXPECT_EQ(store.get("Tag", "RegAlready"), "RegAlready");

    // Braces, upper-case hex digits and groups of 8, 4, 4, 4 and 12.
    const QRegularExpression guid("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$");
    const QString key1 = store.get("Uninstall", "Key1");
    const QString key2 = store.get("Uninstall", "Key2");
    EXPECT_TRUE(guid.match(key1).hasMatch()) << key1.toStdString();
    EXPECT_TRUE(guid.match(key2).hasMatch()) << key2.toStdString();
    EXPECT_NE(key1, key2);

    // The identifier stored under Uninstall is also the name of the button's registry key, so the
    // store leads to the registration.
    const QString ext1 = BrowserKeys::extensions() + "\\" + key1;
    const struct {
        const char* name;
        QString value;
    } expected[] = {
        {"ButtonText", "填表"},
        {"CLSID", "{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}"},
        {"Default Visible", "Yes"},
        {"ClsidExtension", key1},
        {"HotIcon", kDir + "/fill2.ico"},
        {"Icon", kDir + "/fill1.ico"},
        {"MenuStatusBar", "在弹出菜单中选择资料填写表格"},
        {"MenuText", "选择填表"},
        {"Script", kDir + "/key1.htt"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(reg(RegRoot::LocalMachine, ext1, e.name), e.value) << e.name;
    const QString ext2 = BrowserKeys::extensions() + "\\" + key2;
    EXPECT_EQ(reg(RegRoot::LocalMachine, ext2, "Script"), kDir + "/key2.htt");
    EXPECT_EQ(reg(RegRoot::LocalMachine, ext2, "MenuStatusBar"), "[Pandrel]填表选项");

    // "NextId" absent: the buttons get 0 and 1.
    EXPECT_EQ(reg(RegRoot::Users, BrowserKeys::cmdMapping(), key1), "0");
    EXPECT_EQ(reg(RegRoot::Users, BrowserKeys::cmdMapping(), key2), "1");
    // Two buttons took 0 and 1, which leaves 2 as the next free number.
    EXPECT_EQ(reg(RegRoot::Users, BrowserKeys::cmdMapping(), "NextId"), "2");

    EXPECT_EQ(reg(RegRoot::Users, BrowserKeys::menuExtEntry(BrowserKeys::fillEntry()), ""),
              kDir + "/fillit.htt");
    EXPECT_EQ(reg(RegRoot::Users, BrowserKeys::menuExtEntry(BrowserKeys::fillEntry()), "contexts"),
              "243");
    EXPECT_EQ(reg(RegRoot::Users, BrowserKeys::menuExtEntry(BrowserKeys::singleEntry()), ""),
              kDir + "/fillsingle.htt");
    // Just the fill entry carries a "contexts" value; for the single-field entry readValue finds
    // nothing.
    EXPECT_FALSE(RegMod(*registry).readValue(
        RegRoot::Users, BrowserKeys::menuExtEntry(BrowserKeys::singleEntry()), "contexts"));
    // No browser version is in the registry here, so the hint stays away.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(FirstRunTest, SecondStartChangesOnlyMypath)
{
    run();
    // An edit made between the two starts, which the second start must leave alone.
    store.set("WebInfo1", "1", "改过的名字");
    const auto before = store.all();
    const QStringList buttonsBefore = buttons();
    run("/elsewhere");
    auto after = store.all();
    const test::FakeSettingsStore::Key mypath{"mervale", "webinfo", "mypath"};
    EXPECT_EQ(after[mypath], "/elsewhere");
    // With the one expected change undone, the maps can be compared whole, so any other key that
    // was added, removed or altered fails the test.
    after[mypath] = kDir;
    EXPECT_EQ(after, before);
    EXPECT_EQ(buttons(), buttonsBefore);
    // Registered paths keep the first directory.
    EXPECT_EQ(reg(RegRoot::Users, BrowserKeys::menuExtEntry(BrowserKeys::fillEntry()), ""),
              kDir + "/fillit.htt");
}

// An empty marker counts as a first start: the edited sample, the learned tag and the current
// profile are all overwritten. The earlier buttons are not removed, so 2 + 2 = 4 remain, NextId
// moves on to 4, and Key1 names the newer button.
TEST_F(FirstRunTest, MissingMarkerSeedsAgainAndRegistersASecondPair)
{
    run();
    const QString firstKey1 = store.get("Uninstall", "Key1");
    store.set("WebInfo1", "1", "我的资料");
    store.set("Tag", "5", "|company|");
    store.set("WebInfo", "Flag", "3");
    store.set("Tag", "RegAlready", "");
    run();
    EXPECT_EQ(store.get("WebInfo1", "1"), "网站登录资料示例");
    EXPECT_EQ(store.get("Tag", "5"), "|");
    EXPECT_EQ(store.get("WebInfo", "Flag"), "1");
    EXPECT_EQ(buttons().size(), 4);
    EXPECT_NE(store.get("Uninstall", "Key1"), firstKey1);
    EXPECT_EQ(reg(RegRoot::Users, BrowserKeys::cmdMapping(), "NextId"), "4");
}

// The version may be a string or a number. "5.00.2919.6307", "6.0" and the number 5 bring the
// hint; "4.72.3110", an empty text and a missing value do not.
TEST_F(FirstRunTest, HintOnlyForBrowserVersionFiveOrMore)
{
    struct Case {
        std::optional<RegValue> version;
        bool hint;
    };
    const Case cases[] = {
        {RegValue{RegType::String, "5.00.2919.6307"}, true},
        {RegValue{RegType::String, "6.0"}, true},
        {RegValue{RegType::Dword, {}, 5}, true},
        {RegValue{RegType::String, "4.72.3110"}, false},
        {RegValue{RegType::String, ""}, false},
        {std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Each round starts without the key, otherwise the last case, which sets no version, would
        // still see the one before it.
        registry->deleteKey(RegRoot::LocalMachine, kVersionKey);
        if (c.version) setVersion(*c.version);
        // The previous round left the marker set, and with it the run would skip the registration
        // and the hint.
        store.set("Tag", "RegAlready", "");
        messages.shown.clear();
        run();
        // An assertion that ends the test, because the lines below read the first message box.
        ASSERT_EQ(messages.shown.size(), c.hint ? 1u : 0u)
            << (c.version ? c.version->text.toStdString() : "none");
        if (c.hint) {
            EXPECT_EQ(messages.shown[0].title, "[Pandrel]提示");
            EXPECT_EQ(messages.shown[0].text, FirstRunSetup::kVersionHintText);
            EXPECT_EQ(messages.shown[0].icon, MsgIcon::Information);
            EXPECT_EQ(messages.shown[0].buttons, MsgButtons::Ok);
        }
    }
}

// Without the key both buttons are still registered, but they get no numbers, and the run does not
// create the key on its own.
TEST_F(FirstRunTest, WithoutCmdMappingButtonsHaveNoCommandNumber)
{
    registry->deleteKey(RegRoot::Users, BrowserKeys::cmdMapping());
    run();
    EXPECT_FALSE(registry->keyExists(RegRoot::Users, BrowserKeys::cmdMapping()));
    EXPECT_EQ(buttons().size(), 2);
}

TEST_F(FirstRunTest, ReadOnlyMachineHivePutsTheButtonsInTheUsersHive)
{
    // Gives the machine database some content while it can still be written.
    registry->createKey(RegRoot::LocalMachine, "Software");
    // The registry has to be closed and opened again around the permission change, since a file
    // that is already open keeps the access it was opened with.
    registry.reset();
    QFile::setPermissions(dir.path() + "/machine.db", QFile::ReadOwner | QFile::ReadGroup);
    registry =
        std::make_unique<SqliteRegistry>(dir.path() + "/user.db", dir.path() + "/machine.db");
    // The old object is gone and the services hold a raw pointer to it, so it must be replaced
    // before the run.
    services.registry = registry.get();
    run();
    EXPECT_TRUE(buttons().isEmpty());
    EXPECT_EQ(reg(RegRoot::Users, BrowserKeys::menuExtEntry(BrowserKeys::fillEntry()), ""),
              kDir + "/fillit.htt");
    // Falling back to the user's hive counts as a finished registration, so the marker is set and
    // the next start does not repeat it.
    EXPECT_EQ(store.get("Tag", "RegAlready"), "RegAlready");
    const QString key1 = store.get("Uninstall", "Key1");
    const QString key2 = store.get("Uninstall", "Key2");
    // 32 hex digits, 4 dashes and 2 braces make 38 characters.
    EXPECT_EQ(key1.size(), 38);
    // The buttons the machine hive refused are the user's own.
    EXPECT_EQ(reg(RegRoot::Users, BrowserKeys::userExtension(key1), "ButtonText"), "填表");
    EXPECT_EQ(reg(RegRoot::Users, BrowserKeys::userExtension(key1), "Script"), kDir + "/key1.htt");
    EXPECT_EQ(reg(RegRoot::Users, BrowserKeys::userExtension(key2), "ButtonText"), "选项");
    EXPECT_EQ(reg(RegRoot::Users, BrowserKeys::userExtension(key2), "CLSID"),
              "{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}");
}

TEST_F(FirstRunTest, WritableMachineHiveKeepsTheButtonsOutOfTheUsersHive)
{
    run();
    EXPECT_EQ(buttons().size(), 2);
    // CmdMapping comes from SetUp and is the one subkey allowed here; a button identifier would
    // mean that a button was written to both hives.
    for (const QString& id : registry->subKeys(RegRoot::Users, BrowserKeys::userExtensions()))
        EXPECT_EQ(id, "CmdMapping");
}

// The third constructor argument supplies the identifier, and here it returns an empty one. The
// store key is still written, with an empty value.
TEST_F(FirstRunTest, NoIdentifierWritesNothingUnderExtensions)
{
    BrowserRegistration registration(registry.get(), &store, [] { return QString(); });
    registration.RegisterToolbarButton("Key1", "填表", "选择填表", "i", "h", "s", "k");
    // Joined with an empty identifier, the button's path would point at the Extensions key itself,
    // so its own values are checked as well as its subkeys.
    EXPECT_TRUE(registry->valueNames(RegRoot::LocalMachine, BrowserKeys::extensions()).isEmpty());
    EXPECT_TRUE(buttons().isEmpty());
    const test::FakeSettingsStore::Key key1{"mervale", "uninstall", "key1"};
    EXPECT_TRUE(store.all().count(key1));
    EXPECT_EQ(store.get("Uninstall", "Key1"), "");
}

// The button takes the stored 41 and NextId goes up to 42. The fixed identifier "{ID}" makes the
// name of the value known in advance.
TEST_F(FirstRunTest, NextIdContinuesFromTheStoredNumber)
{
    RegMod(*registry).setUsersValue(BrowserKeys::cmdMapping(), "NextId", "41", RegMod::REG_DWORD);
    BrowserRegistration registration(registry.get(), &store, [] { return QString("{ID}"); });
    registration.RegisterToolbarButton("Key2", "选项", "填表选项", "i", "h", "s", "k");
    EXPECT_EQ(reg(RegRoot::Users, BrowserKeys::cmdMapping(), "{ID}"), "41");
    EXPECT_EQ(reg(RegRoot::Users, BrowserKeys::cmdMapping(), "NextId"), "42");
    EXPECT_EQ(store.get("Uninstall", "Key2"), "{ID}");
}

} // namespace
