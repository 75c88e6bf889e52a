/*
 * Checks the profile editor from two sides: as a control loaded from its component library, and as
 * a form working on an encrypted settings store. The first test lets the library register itself,
 * follows that entry into the host page's HTML and through the runtime to a live widget, and then
 * takes the registration back. The second saves profiles by clicking the form's buttons and
 * compares what the form shows with what the store holds. Both use a registry, key and database in
 * a temporary directory, so nothing of the user's is touched.
 */
#include "MainFrm/Kestrup/EditorPage.h"
#include "common/RegMod.h"
#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "components/ActXpageInfo/DosselForm.h"
#include "fakes/FakeMessageBoxes.h"
#include "platform/ClassIds.h"
#include "platform/runtime/DlComponentRuntime.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/sqlite/SqliteRegistry.h"
#include "support/ComponentLibrary.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pandrel;
using pandrel::test::FakeMessageBoxes;

namespace {

class DosselControlTest : public ::testing::Test {
protected:
    DosselControlTest()
        : registry(dir.filePath("user.db"), dir.filePath("machine.db")),
          protection(dir.filePath("key")), store(dir.filePath("settings.db"), protection)
    {
        // services holds plain pointers to the fixture's own members, so nothing that was given it
        // may be used after the fixture is gone.
        services.settings = &store;
        services.messages = &messages;
        services.registry = &registry;
    }

    // The order matters: the directory comes before the files in it, and protection before the
    // store that is built with it. Destruction runs the other way round, so the store goes before
    // its key and its folder.
    QTemporaryDir dir;
    SqliteRegistry registry;
    SodiumDataProtection protection;
    SqliteSettingsStore store;
    FakeMessageBoxes messages;
    Services services;
};

TEST_F(DosselControlTest, SelfRegistrationRecordsTheClassWhereTheHostPageReadsIt)
{
    test::ComponentLibrary lib(test::appLibrary(QStringLiteral("ActXpageInfo")));
    ASSERT_TRUE(lib) << lib.error().toStdString();
    // The result is 0 for success, so it is compared with 0 and not tested as a bool.
    ASSERT_EQ(lib.registerServer(registry), 0);

    const QString text = RegMod(registry).readText(
        RegRoot::ClassesRoot, QStringLiteral("ActXpageInfo.Dossel\\Clsid"), QString());
    EXPECT_EQ(text, QString::fromLatin1(clsid::Dossel));
    // The registry keeps the ID in braces, but the page's classid needs it without. mid(1, 36)
    // skips the opening brace and takes the 36 characters before the closing one.
    EXPECT_TRUE(editorPageHtml(text, "/opt/pandrel")
                    .contains(QStringLiteral("classid='clsid:") +
                              QString::fromLatin1(clsid::Dossel).mid(1, 36) + "'>"));

    // The runtime finds the class through the same registry, so this part works only after
    // registerServer and before unregisterServer.
    DlComponentRuntime runtime(registry);
    runtime.setServices(services);
    EXPECT_TRUE(runtime.isControlClass(QString::fromLatin1(clsid::Dossel)));
    ComPtr<> object = runtime.createByProgId(QStringLiteral("ActXpageInfo.Dossel"));
    ASSERT_TRUE(object);
    auto* control = object.as<IControl>(IID_IControl);
    ASSERT_NE(control, nullptr);
    QWidget host;
    QWidget* widget = control->widget(&host);
    EXPECT_EQ(control->widget(&host), widget) << "one widget per control";
    // The library carries its own copy of the form, so look at it by name.
    EXPECT_STREQ(widget->metaObject()->className(), "pandrel::DosselForm");
    auto* position = widget->findChild<QLabel*>(QStringLiteral("Label4"));
    ASSERT_NE(position, nullptr);
    // The store is empty, and the form still opens on position 1, ready for a first profile.
    EXPECT_EQ(position->text(), QStringLiteral("第1项"));

    ASSERT_EQ(lib.unregisterServer(registry), 0);
    // A missing key reads as the empty default passed to readText, so an empty text means the
    // entry is gone.
    EXPECT_TRUE(
        RegMod(registry)
            .readText(RegRoot::ClassesRoot, QStringLiteral("ActXpageInfo.Dossel\\Clsid"), QString())
            .isEmpty());
}

TEST_F(DosselControlTest, PasswordsSurviveSaveAndDeleteOnTheRealStore)
{
    // Three profiles saved through the editor, then the first deleted: the
    // passwords move down encrypted and still read back in clear.
    {
        // This form lives in a block of its own. The one created after it has to load its profiles
        // from the store and cannot show what was merely left in the boxes.
        DosselForm form(store, messages);
        for (int n = 1; n <= 3; ++n) {
            form.button("CmdNew")->click();
            form.TxtInput(1)->setText(QStringLiteral("站点%1").arg(n));
            // The password holds both kinds of quote and Chinese text, so a slip in quoting or
            // encoding on the way to the database and back would change it.
            form.TxtInput(15)->setText(QStringLiteral("密码'%1\"").arg(n));
            form.Text2(20)->setText(QStringLiteral("标签%1").arg(n));
            form.button("CmdSubmit")->click();
        }
        EXPECT_EQ(form.Label4()->text(), QStringLiteral("第3项"));
    }
    DosselForm form(store, messages);
    // A new form stands on the first profile, so this deletes profile 1, and the second takes its
    // place on the screen.
    form.button("CmdDelete")->click();
    EXPECT_EQ(form.TxtInput(1)->text(), QStringLiteral("站点2"));
    EXPECT_EQ(form.TxtInput(15)->text(), QStringLiteral("密码'2\""));

    for (int slot = 1; slot <= 2; ++slot) {
        // Profiles are numbered without gaps, so each one moves down a slot: section WebInfo1 now
        // holds the password and label of profile 2, and WebInfo2 those of profile 3.
        const QString section = QStringLiteral("WebInfo%1").arg(slot);
        EXPECT_EQ(store.protectedValue(kApp, section, "15"),
                  QStringLiteral("密码'%1\"").arg(slot + 1));
        // value() returns what is stored, without decrypting it. The clear text must not appear
        // there, even after the move to another section.
        EXPECT_FALSE(store.value(kApp, section, "15").contains(QStringLiteral("密码")));
        EXPECT_EQ(store.value(kApp, section, "difi20"), QStringLiteral("标签%1").arg(slot + 1));
    }
    // The last slot has been copied down, so its old section must be empty, or profile 3 would be
    // there twice. Section names are compared in lower case.
    for (const auto& e : store.entries())
        EXPECT_NE(e.section.toLower(), QStringLiteral("webinfo3")) << e.key.toStdString();
}

} // namespace
