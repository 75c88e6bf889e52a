/*
 * Drives the uninstaller's form against real registry and settings databases in a temporary
 * folder, and checks what it removes, what it leaves and in which order. The fixture fills both
 * hives and the store, and click() then opens a form, presses a button by mouse or key and returns
 * a Run with the texts shown and the callbacks made. Tests compare text dumps of the hives and a
 * fixed set of store values from before and after. The databases last for the whole test, so a
 * second click() sees what the first one left.
 */
#include "MainFrm/Rombect/Unfrm.h"
#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "fakes/FakeMessageBoxes.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/sqlite/SqliteRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace pandrel {
namespace {

using test::FakeMessageBoxes;

const QString kMenuExt =
    QStringLiteral(".DEFAULT\\Software\\Microsoft\\Internet Explorer\\MenuExt");
const QString kCmdMapping =
    QStringLiteral(".DEFAULT\\Software\\Microsoft\\Internet Explorer\\Extensions\\CmdMapping");
const QString kExtensions = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Extensions");
// Three sets of identifiers: an earlier pair of buttons, the pair the store names last, and one
// belonging to another program. Their differing first digits keep them apart in a failed
// comparison.
const QString kOldFill = QStringLiteral("{0A000000-0000-4000-8000-000000000001}");
const QString kOldOptions = QStringLiteral("{0A000000-0000-4000-8000-000000000002}");
const QString kFill = QStringLiteral("{0B000000-0000-4000-8000-000000000001}");
const QString kOptions = QStringLiteral("{0B000000-0000-4000-8000-000000000002}");
const QString kOthers = QStringLiteral("{0C000000-0000-4000-8000-0000000000FF}");

// The type stays at RegValue's default, and dump() prints whatever is not a Dword through this
// text field.
RegValue text(const QString& t)
{
    RegValue v;
    v.text = t;
    return v;
}
RegValue dword(std::uint32_t n)
{
    RegValue v;
    v.type = RegType::Dword;
    v.dword = n;
    return v;
}

// Every key and value of one root, as lines, to compare whole hives.
void dump(IRegistry& reg, RegRoot root, const QString& path, QStringList& out)
{
    // A key's line comes first, then its values, then its subkeys, each with the full path in
    // brackets. A menu entry gives "[...\MenuExt\name]", then "=/x.htt" for the unnamed value and
    // "contexts=243" if it has one. The confirmation test relies on this layout to cut a key out
    // together with its values.
    out << QStringLiteral("[%1]").arg(path);
    for (const QString& name : reg.valueNames(root, path)) {
        const std::optional<RegValue> v = reg.value(root, path, name);
        out << QStringLiteral("%1=%2").arg(
            name, v ? (v->type == RegType::Dword ? QString::number(v->dword) : v->text)
                    : QStringLiteral("?"));
    }
    // The root itself has an empty path, so its subkeys are named without a leading backslash;
    // deeper levels are joined with one.
    for (const QString& sub : reg.subKeys(root, path))
        dump(reg, root, path.isEmpty() ? sub : path + QLatin1Char('\\') + sub, out);
}

// Real hives and a real settings store in a temporary folder, filled as
// first-run set-up leaves them, plus entries of some other program.
class UnfrmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_registry = std::make_unique<SqliteRegistry>(m_dir.filePath(QStringLiteral("user.db")),
                                                      m_dir.filePath(QStringLiteral("machine.db")));
        m_protection =
            std::make_unique<SodiumDataProtection>(m_dir.filePath(QStringLiteral("key")));
        // The store is given the protection object, so that one has to be created first.
        m_store = std::make_unique<SqliteSettingsStore>(m_dir.filePath(QStringLiteral("s.db")),
                                                        *m_protection);

        // One of our entries has a contexts value and the other has none, so removal is shown not
        // to depend on it. The third entry lacks the [Pandrel] prefix and has to survive.
        addMenuEntry(QStringLiteral("[Pandrel]填表"), true);
        addMenuEntry(QStringLiteral("[Pandrel]功能扩展"), false);
        addMenuEntry(QStringLiteral("Other program's entry"), true);
        m_registry->createKey(RegRoot::Users, kCmdMapping);
        m_registry->setValue(RegRoot::Users, kCmdMapping, kOthers, dword(7));
        addButton(kOthers, QStringLiteral("Other"));
        // Equals the number that most tests give to the first registered button. registerButtons()
        // does not advance it, so any later change to NextId comes from the form.
        m_registry->setValue(RegRoot::Users, kCmdMapping, QStringLiteral("NextId"), dword(8));

        m_store->setValue(kApp, QStringLiteral("WebInfo"), QStringLiteral("Mypath"),
                          QStringLiteral("/opt/pandrel"));
        m_store->setValue(kApp, QStringLiteral("WebInfo1"), QStringLiteral("1"),
                          QStringLiteral("样本"));
        m_store->setValue(kApp, QStringLiteral("Tag"), QStringLiteral("11"),
                          QStringLiteral("|email|"));
        // Stored through the protected call, so storeProbe() has to read it back through
        // protectedValue() to show that it goes with the rest.
        m_store->setProtectedValue(kApp, QStringLiteral("WebInfo1"), QStringLiteral("15"),
                                   QStringLiteral("secret"));
        // Belongs to another application in the same database file, and shows that deleting the
        // store means our application's part of it.
        m_store->setValue(QStringLiteral("SomeOtherApp"), QStringLiteral("S"), QStringLiteral("K"),
                          QStringLiteral("kept"));
    }

    void addMenuEntry(const QString& name, bool contexts)
    {
        const QString key = kMenuExt + QLatin1Char('\\') + name;
        m_registry->createKey(RegRoot::Users, key);
        // An empty value name addresses the key's default value.
        m_registry->setValue(RegRoot::Users, key, QString(), text(QStringLiteral("/x.htt")));
        if (contexts)
            m_registry->setValue(RegRoot::Users, key, QStringLiteral("contexts"), dword(243));
    }

    // Writes the machine hive only. The button's number in CmdMapping lies in the users' hive and
    // is set separately by the callers.
    void addButton(const QString& id, const QString& caption)
    {
        const QString key = kExtensions + QLatin1Char('\\') + id;
        m_registry->createKey(RegRoot::LocalMachine, key);
        m_registry->setValue(RegRoot::LocalMachine, key, QStringLiteral("ButtonText"),
                             text(caption));
        m_registry->setValue(RegRoot::LocalMachine, key, QStringLiteral("ClsidExtension"),
                             text(id));
    }

    // A pair of toolbar buttons as registration records them.
    void registerButtons(const QString& fill, const QString& options, std::uint32_t number)
    {
        addButton(fill, QStringLiteral("填表"));
        addButton(options, QStringLiteral("选项"));
        // The pair takes two consecutive numbers: a call with 8 records fill as 8 and options as
        // 9.
        m_registry->setValue(RegRoot::Users, kCmdMapping, fill, dword(number));
        m_registry->setValue(RegRoot::Users, kCmdMapping, options, dword(number + 1));
        // Key1 and Key2 hold a single pair, so a second call overwrites the first pair's names in
        // the store while its registry keys stay behind.
        m_store->setValue(kApp, QStringLiteral("Uninstall"), QStringLiteral("Key1"), fill);
        m_store->setValue(kApp, QStringLiteral("Uninstall"), QStringLiteral("Key2"), options);
    }

    // Both roots go into one list with a divider between them, so that a single comparison covers
    // every key and value and also catches unexpected additions.
    QStringList hives()
    {
        QStringList out;
        dump(*m_registry, RegRoot::Users, QString(), out);
        out << QStringLiteral("--- machine");
        dump(*m_registry, RegRoot::LocalMachine, QString(), out);
        return out;
    }

    QStringList storeProbe()
    {
        QStringList out;
        // The order matters to callers that compare whole lists: five plain values, then the
        // protected one, then the other application's. Missing values come back as empty strings,
        // so after a removal the first six are empty and the last is "kept".
        for (const auto& [s, k] : {std::pair{"WebInfo", "Mypath"},
                                   {"WebInfo1", "1"},
                                   {"Tag", "11"},
                                   {"Uninstall", "Key1"},
                                   {"Uninstall", "Key2"}})
            out << m_store->value(kApp, QString::fromUtf8(s), QString::fromUtf8(k));
        out << m_store->protectedValue(kApp, QStringLiteral("WebInfo1"), QStringLiteral("15"));
        out << m_store->value(QStringLiteral("SomeOtherApp"), QStringLiteral("S"),
                              QStringLiteral("K"));
        return out;
    }

    struct Run {
        QStringList texts;
        int removals = 0;
        int hostRemovals = 0; // the other browsers' registration
        bool stillShown = true;
        // What the resident program's end and the user files' removal each
        // saw when they ran: the first profile's name and our menu entry.
        QStringList residentEnds;
        QStringList userFileRemovals;
    };
    QString stateSeen()
    {
        const bool menuEntry =
            m_registry->keyExists(RegRoot::Users, kMenuExt + QStringLiteral("\\[Pandrel]填表"));
        // Combines both facts in one string: "样本 +entry" while everything is in place, " -entry"
        // once the profile name and the menu entry are both gone.
        return m_store->value(kApp, QStringLiteral("WebInfo1"), QStringLiteral("1")) +
               (menuEntry ? QStringLiteral(" +entry") : QStringLiteral(" -entry"));
    }

    // The button is clicked, or, given a key, pressed with that key once the
    // keyboard has moved the focus to it.
    Run click(bool confirm, MsgResult answer = MsgResult::Ok, std::optional<Qt::Key> key = {})
    {
        Services services;
        services.registry = m_registry.get();
        services.settings = m_store.get();
        services.messages = &m_messages;
        m_messages.answer = answer;
        // The fixture's message boxes are shared by all runs of a test, so the list is emptied for
        // each Run to report only its own texts.
        m_messages.shown.clear();
        Run run;
        // The callbacks write into run by reference, which works because run is declared before
        // the form and so outlives it.
        Unfrm form(services, [&] {
            ++run.removals;
            // The removal step comes after the closing message.
            EXPECT_FALSE(m_messages.shown.empty());
            if (!m_messages.shown.empty()) {
                EXPECT_EQ(m_messages.shown.back().text, Unfrm::kDone);
            }
        });
        form.setBrowserHostRemoval([&] { ++run.hostRemovals; });
        form.setResidentEnd([&] { run.residentEnds << stateSeen(); });
        form.setUserFileRemoval([&] { run.userFileRemovals << stateSeen(); });
        form.show();
        if (key) {
            form.activateWindow();
            // Key presses follow the focus widget, and there is one only when the window is
            // active, so the test waits for that before looking at the focus.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
            // The first button of the tab order has the focus when the window opens.
            EXPECT_EQ(QApplication::focusWidget(), form.Command1);
            // Command1 has the focus at first, so confirming needs no move and cancelling needs
            // one Tab to reach Command2.
            if (!confirm) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), confirm ? form.Command1 : form.Command2);
            QTest::keyClick(QApplication::focusWidget(), *key);
        } else if (confirm) {
            form.Command1->click();
        } else {
            form.Command2->click();
        }
        for (const auto& shown : m_messages.shown) {
            EXPECT_EQ(shown.title, QStringLiteral("Rombect"));
            run.texts << shown.text;
        }
        // Has to be read while the form still exists; it tells whether the form closed itself
        // after the button press.
        run.stillShown = form.isVisible();
        return run;
    }

    // Members are destroyed in reverse order, so the store goes before the protection it uses, and
    // the folder is deleted only after the databases in it are closed.
    QTemporaryDir m_dir;
    std::unique_ptr<SqliteRegistry> m_registry;
    std::unique_ptr<SodiumDataProtection> m_protection;
    std::unique_ptr<SqliteSettingsStore> m_store;
    FakeMessageBoxes m_messages;
};

TEST_F(UnfrmTest, FormShowsItsCaptionAndTexts)
{
    // No service and no removal step are supplied, so building the form must not use any of them.
    Unfrm form(Services{}, {});
    EXPECT_EQ(form.windowTitle(), QStringLiteral("  Pandrel卸载"));
    EXPECT_EQ(form.Command1->text(), QStringLiteral("确定卸载"));
    EXPECT_EQ(form.Command2->text(), QStringLiteral("取 消"));
    EXPECT_TRUE(form.Label1->text().startsWith(QStringLiteral("    Pandrel程序卸载步骤：")));
    EXPECT_TRUE(form.Label2->text().startsWith(QStringLiteral(
        "    感谢您使用Pandrel程序，如您因为程序使用不便而删除程序请告诉我们您的意见。 ")));
    EXPECT_FALSE(form.windowIcon().isNull());
    // Twips at the screen's resolution: the buttons stand right of Label1.
    EXPECT_GT(form.Command1->x(), form.Label1->geometry().right());
    EXPECT_EQ(form.Command1->x(), form.Command2->x());
    EXPECT_LT(form.Command1->y(), form.Command2->y());
}

// Both texts show whole, the signature line included, in their labels' sizes.
TEST_F(UnfrmTest, TextsShowWholeInsideTheWindow)
{
    Unfrm form(Services{}, {});
    for (QLabel* label : {form.Label1, form.Label2}) {
        SCOPED_TRACE(label->objectName().toStdString());
        // The height the wrapped text needs at the label's present width. It is compared with the
        // label's own height and with the window's lower edge, as either could cut the last line
        // off.
        const int needed = label->heightForWidth(label->width());
        EXPECT_LE(needed, label->height()) << "in " << label->font().pointSizeF() << " points";
        EXPECT_LE(label->y() + needed, form.height());
    }
    // There are 1440 twips to an inch. At 96 dots per inch, 120, 1320, 4575 and 615 twips become
    // 8, 88, 305 and 41 pixels.
    const double dpi = form.screen()->logicalDotsPerInch();
    EXPECT_EQ(form.Label2->geometry(), QRect(qRound(120 * dpi / 1440), qRound(1320 * dpi / 1440),
                                             qRound(4575 * dpi / 1440), qRound(615 * dpi / 1440)));
}

TEST_F(UnfrmTest, ConfirmRemovesOnlyOurEntriesAndTheWholeStore)
{
    registerButtons(kFill, kOptions, 8);
    // The expected result is the full dump with only our own lines taken out, so anything else the
    // form removed, added or changed would make the comparison fail.
    QStringList expected = hives();
    for (const QString& gone :
         {QStringLiteral(
              "[.DEFAULT\\Software\\Microsoft\\Internet Explorer\\MenuExt\\[Pandrel]填表]"),
          QStringLiteral(
              "[.DEFAULT\\Software\\Microsoft\\Internet Explorer\\MenuExt\\[Pandrel]功能扩展]"),
          QStringLiteral("[%1\\%2]").arg(kExtensions, kFill),
          QStringLiteral("[%1\\%2]").arg(kExtensions, kOptions), kFill + QStringLiteral("=8"),
          kOptions + QStringLiteral("=9")}) {
        // A missing line fails here, which guards against a misspelt entry making the test pass
        // for nothing. Lines in brackets are keys and take their values with them; the two
        // CmdMapping lines, such as fill's "=8", are single values and go alone.
        const qsizetype at = expected.indexOf(gone);
        ASSERT_GE(at, 0) << gone.toStdString();
        expected.removeAt(at);
        // A key's values follow its line.
        while (at < expected.size() && !expected[at].startsWith(QLatin1Char('[')) &&
               gone.startsWith(QLatin1Char('[')))
            expected.removeAt(at);
    }

    const Run run = click(true);

    EXPECT_EQ(run.texts, (QStringList{Unfrm::kConfirm, Unfrm::kDone}));
    EXPECT_EQ(m_messages.shown[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(m_messages.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(run.removals, 1);
    EXPECT_EQ(run.hostRemovals, 1);
    // The resident program is asked to end before anything is removed; the
    // user's files go once the store has.
    EXPECT_EQ(run.residentEnds, QStringList{QStringLiteral("样本 +entry")});
    // Both halves have changed by this point: the profile name is empty and the menu entry is
    // gone.
    EXPECT_EQ(run.userFileRemovals, QStringList{QStringLiteral(" -entry")});
    EXPECT_FALSE(run.stillShown);
    EXPECT_EQ(hives(), expected);
    EXPECT_EQ(storeProbe(), (QStringList{{}, {}, {}, {}, {}, {}, QStringLiteral("kept")}));

    // A second run finds nothing left and says the same.
    const Run again = click(true);
    EXPECT_EQ(again.texts, run.texts);
    // The removal step is offered again although the registry and store hold nothing of ours any
    // more, so a user who skipped it the first time can still reach it.
    EXPECT_EQ(again.removals, 1);
    EXPECT_EQ(hives(), expected);
}

TEST_F(UnfrmTest, OnlyThePairNamedInTheStoreIsRemoved)
{
    registerButtons(kOldFill, kOldOptions, 8);
    // Replaces Key1 and Key2, so the store no longer knows the old pair numbered 8 and 9; the pair
    // numbered 10 and 11 is the one to go.
    registerButtons(kFill, kOptions, 10);

    click(true);

    const QStringList after = hives();
    // Each identifier is checked in two places, its key in the machine hive and its number in
    // CmdMapping, since removing one does not remove the other.
    for (const QString& id : {kOldFill, kOldOptions, kOthers}) {
        EXPECT_TRUE(
            m_registry->keyExists(RegRoot::LocalMachine, kExtensions + QLatin1Char('\\') + id));
        EXPECT_TRUE(m_registry->value(RegRoot::Users, kCmdMapping, id).has_value());
    }
    for (const QString& id : {kFill, kOptions}) {
        EXPECT_FALSE(
            m_registry->keyExists(RegRoot::LocalMachine, kExtensions + QLatin1Char('\\') + id));
        EXPECT_FALSE(m_registry->value(RegRoot::Users, kCmdMapping, id).has_value());
    }
    EXPECT_EQ(m_registry->value(RegRoot::Users, kCmdMapping, QStringLiteral("NextId"))->dword, 8u)
        << "NextId is left as it is";
}

// Buttons registered in the user's own hive (the machine's refused them) go
// from there; other buttons in that hive stay.
TEST_F(UnfrmTest, ButtonsInTheUsersHiveAreRemovedFromThere)
{
    // The same path as kExtensions, below .DEFAULT in the users' hive.
    const QString userExtensions =
        QStringLiteral(".DEFAULT\\Software\\Microsoft\\Internet Explorer\\Extensions");
    // Our two keys are created here only, so the machine hive has nothing to delete for them and
    // the form has to look in the users' hive as well.
    for (const QString& id : {kFill, kOptions, kOthers})
        m_registry->createKey(RegRoot::Users, userExtensions + QLatin1Char('\\') + id);
    m_store->setValue(kApp, QStringLiteral("Uninstall"), QStringLiteral("Key1"), kFill);
    m_store->setValue(kApp, QStringLiteral("Uninstall"), QStringLiteral("Key2"), kOptions);

    click(true);

    EXPECT_FALSE(m_registry->keyExists(RegRoot::Users, userExtensions + QLatin1Char('\\') + kFill));
    EXPECT_FALSE(
        m_registry->keyExists(RegRoot::Users, userExtensions + QLatin1Char('\\') + kOptions));
    EXPECT_TRUE(
        m_registry->keyExists(RegRoot::Users, userExtensions + QLatin1Char('\\') + kOthers));
}

// With no usable identifiers in the store, the toolbar keys stay while the
// context-menu entries still go.
TEST_F(UnfrmTest, ToolbarKeysNeedAnIdentifierFromTheStore)
{
    struct Case {
        const char* name;
        QString key1;
    };
    // Key2 is missing in every row, so only Key1 varies. A lone backslash joined to the Extensions
    // path would point at the parent of all buttons, and the last row begins with a valid
    // identifier, so checking just the start of the text would let it through.
    const Case cases[] = {
        {"store already deleted", QString()},
        {"not an identifier", QStringLiteral("\\")},
        {"identifier with a path in it", kFill + QStringLiteral("\\..")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round removed the menu entry, so it is put back for each case.
        addMenuEntry(QStringLiteral("[Pandrel]填表"), true);
        registerButtons(kFill, kOptions, 8);
        // Has to come after registerButtons(), which writes Key1 and Key2 itself; the row's own
        // Key1 is then the only identifier left.
        m_store->deleteApplication(kApp);
        if (!c.key1.isEmpty())
            m_store->setValue(kApp, QStringLiteral("Uninstall"), QStringLiteral("Key1"), c.key1);

        click(true);

        for (const QString& id : {kFill, kOptions, kOthers})
            EXPECT_TRUE(
                m_registry->keyExists(RegRoot::LocalMachine, kExtensions + QLatin1Char('\\') + id));
        // The parent key is checked on its own, because an empty or malformed identifier could
        // otherwise end up deleting it with every program's buttons.
        EXPECT_TRUE(m_registry->keyExists(RegRoot::LocalMachine, kExtensions));
        EXPECT_FALSE(
            m_registry->keyExists(RegRoot::Users, kMenuExt + QStringLiteral("\\[Pandrel]填表")));
        EXPECT_TRUE(m_registry->keyExists(RegRoot::Users,
                                          kMenuExt + QStringLiteral("\\Other program's entry")));
    }
}

TEST_F(UnfrmTest, EnterPressesTheFocusedButton)
{
    // Qt reports the main Enter key and the one on the keypad as two different keys, so both are
    // tried. By the second round the entries are already gone, and the texts must still be the
    // same.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key == Qt::Key_Enter ? "Enter" : "Return");
        const Run cancelled = click(false, MsgResult::Ok, key);
        EXPECT_EQ(cancelled.texts, QStringList{Unfrm::kKeepUsing});
        EXPECT_FALSE(cancelled.stillShown);

        const Run confirmed = click(true, MsgResult::Ok, key);
        EXPECT_EQ(confirmed.texts, (QStringList{Unfrm::kConfirm, Unfrm::kDone}));
        EXPECT_EQ(confirmed.removals, 1);
        EXPECT_FALSE(confirmed.stillShown);
    }
}

TEST_F(UnfrmTest, CancellingChangesNothing)
{
    registerButtons(kFill, kOptions, 8);
    // Taken after the buttons are registered, so the comparison at the end covers them too.
    const QStringList hivesBefore = hives();
    const QStringList storeBefore = storeProbe();

    // The first way to back out: the uninstall button is pressed, but the confirmation box is
    // answered with Cancel. No callback may have run by then, not even the one that ends the
    // resident program.
    const Run cancelled = click(true, MsgResult::Cancel);
    EXPECT_EQ(cancelled.texts, (QStringList{Unfrm::kConfirm, Unfrm::kKeepUsing}));
    EXPECT_EQ(cancelled.removals, 0);
    EXPECT_EQ(cancelled.hostRemovals, 0);
    EXPECT_TRUE(cancelled.residentEnds.isEmpty());
    EXPECT_TRUE(cancelled.userFileRemovals.isEmpty());
    EXPECT_FALSE(cancelled.stillShown);

    // The second way: the cancel button itself, which skips the confirmation box and shows only
    // the closing text.
    const Run command2 = click(false);
    EXPECT_EQ(command2.texts, QStringList{Unfrm::kKeepUsing});
    EXPECT_EQ(command2.removals, 0);
    EXPECT_EQ(command2.hostRemovals, 0);
    EXPECT_TRUE(command2.residentEnds.isEmpty());
    EXPECT_TRUE(command2.userFileRemovals.isEmpty());
    EXPECT_FALSE(command2.stillShown);

    // One comparison serves both ways out, as neither may leave a trace in the hives or the store.
    EXPECT_EQ(hives(), hivesBefore);
    EXPECT_EQ(storeProbe(), storeBefore);
}

} // namespace
} // namespace pandrel
