// The registered context-menu entries and toolbar buttons as the bundled
// browser and the bridge read them from the hives.
#include "browserintegration/RegisteredEntries.h"
#include "browserintegration/BrowserKeys.h"
#include "platform/ClassIds.h"
#include "platform/sqlite/SqliteRegistry.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pandrel {
namespace {

// Gives each test an empty user hive and an empty machine hive in files of its own, with helpers
// that write the raw keys and values the readers under test then pick up.
class RegisteredEntriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_registry = std::make_unique<SqliteRegistry>(m_dir.filePath(QStringLiteral("user.db")),
                                                      m_dir.filePath(QStringLiteral("machine.db")));
    }
    // Creates the key and then writes a text value; an empty name means the key's default value.
    // It is called many times for one key, so creating a key that exists must also give Ok. A
    // failed ASSERT leaves only this helper, and the test goes on.
    void set(RegRoot root, const QString& key, const QString& name, const QString& text)
    {
        ASSERT_EQ(m_registry->createKey(root, key), RegStatus::Ok);
        RegValue v;
        v.text = text;
        ASSERT_EQ(m_registry->setValue(root, key, name, v), RegStatus::Ok);
    }
    // Unlike set(), this does not create the key, so the caller must have done that before.
    void setDword(RegRoot root, const QString& key, const QString& name, std::uint32_t value)
    {
        RegValue v;
        v.type = RegType::Dword;
        v.dword = value;
        ASSERT_EQ(m_registry->setValue(root, key, name, v), RegStatus::Ok);
    }
    QString menuKey(const QString& text) { return BrowserKeys::menuExtEntry(text); }
    QString buttonKey(const QString& id) { return BrowserKeys::extension(id); }

    QTemporaryDir m_dir;
    std::unique_ptr<SqliteRegistry> m_registry;
};

TEST_F(RegisteredEntriesTest, MenuEntriesCarryTextScriptAndContexts)
{
    set(RegRoot::Users, menuKey(QStringLiteral("[Pandrel]填表")), QString(), "/app/fillit.htt");
    // 0xF3 is stored as a number under the lower-case name "contexts", after set() has made the
    // key.
    setDword(RegRoot::Users, menuKey(QStringLiteral("[Pandrel]填表")), "contexts", 0xF3);
    set(RegRoot::Users, menuKey(QStringLiteral("[Pandrel]功能扩展")), QString(),
        "/app/fillsingle.htt");
    // Without a script page there is nothing to run.
    ASSERT_EQ(m_registry->createKey(RegRoot::Users, menuKey(QStringLiteral("Empty"))),
              RegStatus::Ok);

    const auto entries = RegisteredEntries::menuEntries(*m_registry);
    // Three keys were created but two entries come back: the one without a default value is
    // dropped.
    ASSERT_EQ(entries.size(), 2);
    // The entries are told apart by their text because the test does not rely on the order in
    // which the hive lists them.
    for (const MenuExtEntry& e : entries) {
        if (e.text == QStringLiteral("[Pandrel]填表")) {
            EXPECT_EQ(e.script, QStringLiteral("/app/fillit.htt"));
            EXPECT_EQ(e.contexts, 0xF3u);
        } else {
            EXPECT_EQ(e.text, QStringLiteral("[Pandrel]功能扩展"));
            // An entry without the value has no mask at all, which is not the same as a mask of 0:
            // the next test shows such an entry everywhere.
            EXPECT_FALSE(e.contexts);
        }
    }
}

TEST(MenuContexts, EntriesShowWhereTheirBitsAllow)
{
    // 0xF3 is 11110011 in binary, so of its low eight bits only 0x04 and 0x08 are clear. Controls
    // and tables are the two places in the list below where the entry must not show.
    const MenuExtEntry f3{QStringLiteral("a"), QStringLiteral("/s"), 0xF3u};
    const MenuExtEntry all{QStringLiteral("b"), QStringLiteral("/s"), std::nullopt};
    const struct {
        std::uint32_t context;
        bool f3Shows;
    } cases[] = {
        {ContextDefault, true}, {ContextImage, true},         {ContextControl, false},
        {ContextTable, false},  {ContextTextSelection, true}, {ContextAnchor, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.context);
        EXPECT_EQ(f3.showsIn(c.context), c.f3Shows);
        EXPECT_TRUE(all.showsIn(c.context));
    }
}

// Several things can be true of one click, but it gets a single context. The rows fix which wins:
// a control over a selection and a table, a picture over its link, a link over a selection, a
// selection over the table around it. With nothing set the result is ContextDefault.
TEST(MenuContexts, AClickHasItsMostSpecificContext)
{
    const struct {
        bool control, image, anchor, selection, table;
        std::uint32_t expected;
    } cases[] = {
        {false, false, false, false, false, ContextDefault},
        {true, false, false, true, true, ContextControl}, // a box inside a table
        {false, true, true, false, true, ContextImage},   // a linked picture
        {false, false, true, true, false, ContextAnchor},
        {false, false, false, true, true, ContextTextSelection},
        {false, false, false, false, true, ContextTable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegisteredEntries::contextOf(c.control, c.image, c.anchor, c.selection, c.table),
                  c.expected);
}

TEST_F(RegisteredEntriesTest, ToolbarButtonsAreScriptButtonsThatAreVisible)
{
    // The one button that must be shown. Its class is written in lower case below, so the
    // comparison of class IDs has to ignore case.
    const QString shown = buttonKey(QStringLiteral("{00000000-0000-0000-0000-00000000000A}"));
    set(RegRoot::LocalMachine, shown, "ButtonText", QStringLiteral("填表"));
    set(RegRoot::LocalMachine, shown, "CLSID", QString::fromLatin1(clsid::ScriptButton).toLower());
    set(RegRoot::LocalMachine, shown, "Default Visible", "Yes");
    set(RegRoot::LocalMachine, shown, "Icon", "/app/fill1.ico");
    set(RegRoot::LocalMachine, shown, "HotIcon", "/app/fill2.ico");
    set(RegRoot::LocalMachine, shown, "Script", "/app/key1.htt");
    set(RegRoot::LocalMachine, shown, "MenuText", QStringLiteral("填表菜单"));
    // This one has the right class and a script, and is left out only because "Default Visible"
    // says no.
    const QString hidden = buttonKey(QStringLiteral("{00000000-0000-0000-0000-00000000000B}"));
    set(RegRoot::LocalMachine, hidden, "CLSID", QString::fromLatin1(clsid::ScriptButton));
    set(RegRoot::LocalMachine, hidden, "Default Visible", "no");
    set(RegRoot::LocalMachine, hidden, "Script", "/app/key2.htt");
    // This one has a script but another class, so it is no script button. It has no "Default
    // Visible" value, which alone would not hide it, as the buttons of the next test show.
    const QString other = buttonKey(QStringLiteral("{00000000-0000-0000-0000-00000000000C}"));
    set(RegRoot::LocalMachine, other, "CLSID", "{00000000-0000-0000-0000-000000000001}");
    set(RegRoot::LocalMachine, other, "Script", "/app/key2.htt");

    const auto buttons = RegisteredEntries::toolbarButtons(*m_registry);
    // ASSERT, because the lines below index the first button and must not run on an empty list.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0].text, QStringLiteral("填表"));
    EXPECT_EQ(buttons[0].icon, QStringLiteral("/app/fill1.ico"));
    EXPECT_EQ(buttons[0].hotIcon, QStringLiteral("/app/fill2.ico"));
    EXPECT_EQ(buttons[0].script, QStringLiteral("/app/key1.htt"));
    EXPECT_EQ(buttons[0].menuText, QStringLiteral("填表菜单"));

    EXPECT_TRUE(RegisteredEntries::isRegisteredScript(*m_registry, "/app/key1.htt"));
    // Both buttons that were left out name key2.htt. A script counts as registered only through an
    // entry that is really offered, not because its path stands somewhere in the hive.
    EXPECT_FALSE(RegisteredEntries::isRegisteredScript(*m_registry, "/app/key2.htt"));
}

TEST_F(RegisteredEntriesTest, UsersOwnButtonsFollowTheMachinesOnce)
{
    // The whole key is passed in because the two hives keep their buttons under different keys.
    // The text also names the script, so "user" runs /app/user.htt and each button can be traced
    // by either.
    auto button = [&](RegRoot root, const QString& key, const QString& text) {
        set(root, key, "ButtonText", text);
        set(root, key, "CLSID", QString::fromLatin1(clsid::ScriptButton));
        set(root, key, "Script", "/app/" + text + ".htt");
    };
    const QString a = QStringLiteral("{00000000-0000-0000-0000-00000000000A}");
    const QString b = QStringLiteral("{00000000-0000-0000-0000-00000000000B}");
    button(RegRoot::LocalMachine, buttonKey(a), "machine");
    button(RegRoot::Users, BrowserKeys::userExtension(b), "user");
    // The same button in both hives shows once, as the machine has it.
    button(RegRoot::Users, BrowserKeys::userExtension(a.toLower()), "again");
    // The command numbers share the user's key; they are no button.
    ASSERT_EQ(m_registry->createKey(RegRoot::Users, BrowserKeys::cmdMapping()), RegStatus::Ok);
    // The value's name is a button's ID, so a reader that took every key beside the user's buttons
    // for a button would trip over this one.
    setDword(RegRoot::Users, BrowserKeys::cmdMapping(), a, 0);

    QStringList texts;
    for (const ToolbarButton& t : RegisteredEntries::toolbarButtons(*m_registry))
        texts << t.text;
    // The machine's buttons come first and the user's after them. "again" is missing although its
    // ID was written in lower case, so duplicates are found without regard to case.
    EXPECT_EQ(texts, (QStringList{"machine", "user"}));
    EXPECT_TRUE(RegisteredEntries::isRegisteredScript(*m_registry, "/app/user.htt"));
    // The script of the dropped duplicate is not registered either, so a user's entry cannot put
    // another script behind a button the machine already defines.
    EXPECT_FALSE(RegisteredEntries::isRegisteredScript(*m_registry, "/app/again.htt"));
}

} // namespace
} // namespace pandrel
