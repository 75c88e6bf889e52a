/*
 * Loads the built trigger libraries, registers them in a registry kept in a temporary folder and
 * checks that an object types its token when it is released, not when it is created. The objects
 * are made either by ProgID through DlComponentRuntime or directly through a library's create
 * function. They reach the fakes through the Services pointers the fixture hands out, so the
 * fixture's members must outlive them. Typed text and window calls add up in the fakes, and tests
 * clear or reset them between steps.
 */
#include "fakes/FakeKeyboard.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeWindowSystem.h"
#include "platform/ClassIds.h"
#include "platform/runtime/DlComponentRuntime.h"
#include "platform/sqlite/SqliteRegistry.h"
#include "support/ComponentLibrary.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pandrel {
namespace {

const QString kCaption = QStringLiteral("         10");
constexpr WindowId kResident = 0x1400007;

struct Trigger {
    const char* library;
    const char* progId;
    const char* clsid;
    const char* token;
};

// Each row ties a library to the one class it may create and the token that class types; the loops
// below take their expectations from here.
const Trigger kTriggers[] = {
    {"Trellin", "Trellin.KEY1pop", clsid::KEY1pop, "|[]|"},
    {"Verdane", "Verdane.KEY2pop", clsid::KEY2pop, "|aa|"},
    {"Quopple", "Quopple.popit", clsid::popit, "|:|"},
};

// The built trigger libraries, registered into a private pair of hives and
// created by ProgID through the real runtime, as the browser does.
class TriggerComponentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_registry = std::make_unique<SqliteRegistry>(m_dir.filePath(QStringLiteral("user.db")),
                                                      m_dir.filePath(QStringLiteral("machine.db")));
        // A failed ASSERT inside registerLibrary leaves only that function, so the remaining
        // libraries are still registered.
        for (const Trigger& t : kTriggers)
            registerLibrary(t.library);
        m_windows.addFront(kResident, kCaption);
        // Added after the resident and then activated, so a trigger has to bring the resident
        // forward itself.
        m_windows.addFront(0x2200003, QStringLiteral("Page - Microsoft Internet Explorer"));
        m_windows.raiseAndActivate(0x2200003);
        // Leaves the call list empty, which the test without a window system relies on.
        m_windows.calls.clear();
    }

    void registerLibrary(const char* library)
    {
        // This object lasts only for the call; the tests depend on what it wrote to the registry.
        const test::ComponentLibrary lib(test::appLibrary(QLatin1String(library)));
        ASSERT_TRUE(lib) << lib.error().toStdString();
        EXPECT_EQ(lib.registerServer(*m_registry), 0) << library;
    }

    // Returns a fresh set of pointers each time, so a test can null one of them without affecting
    // the fixture or another test.
    Services services()
    {
        Services s;
        s.windows = &m_windows;
        s.keyboard = &m_keyboard;
        s.shell = &m_shell;
        s.settings = &m_settings;
        return s;
    }

    // Declared before the registry and so destroyed after it: the database files are closed before
    // their folder is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<SqliteRegistry> m_registry;
    test::FakeWindowSystem m_windows;
    test::FakeKeyboard m_keyboard{m_windows};
    test::FakeShell m_shell;
    test::FakeSettingsStore m_settings;
};

TEST_F(TriggerComponentsTest, EachClassTypesOnlyItsOwnTokenOnRelease)
{
    DlComponentRuntime runtime(*m_registry);
    runtime.setServices(services());
    for (const Trigger& t : kTriggers) {
        SCOPED_TRACE(t.progId);
        m_keyboard.typed.clear();
        // The previous trigger left the resident active; without this the activeWindow check below
        // would pass on its result.
        m_windows.raiseAndActivate(0x2200003);
        EXPECT_EQ(runtime.clsidForProgId(QString::fromLatin1(t.progId)),
                  QString::fromLatin1(t.clsid));
        EXPECT_FALSE(runtime.isControlClass(QString::fromLatin1(t.clsid)));

        ComPtr<> object = runtime.createByProgId(QString::fromLatin1(t.progId));
        ASSERT_TRUE(object);
        EXPECT_TRUE(m_keyboard.typed.isEmpty()) << "creating does nothing";

        // Drops the only reference, and the release does the typing before reset returns.
        object.reset();
        EXPECT_EQ(m_keyboard.typed, QString::fromLatin1(t.token));
        EXPECT_EQ(m_windows.activeWindow(), kResident);
    }
}

TEST_F(TriggerComponentsTest, ALibraryMakesOnlyItsOwnClass)
{
    const Services s = services();
    for (const Trigger& lib : kTriggers) {
        SCOPED_TRACE(lib.library);
        const test::ComponentLibrary library(test::appLibrary(QLatin1String(lib.library)));
        ASSERT_TRUE(library) << library.error().toStdString();
        const entry::CreateObject create = library.createObject();
        ASSERT_NE(create, nullptr);
        m_keyboard.typed.clear();
        for (const Trigger& cls : kTriggers) {
            m_windows.raiseAndActivate(0x2200003);
            // Released at the end of each inner pass, so the one object that was created types its
            // token here. The other classes must give null.
            ComPtr<> object(create(cls.clsid, &s));
            // Both loops refer to rows of the same table, so equal addresses mean the library's
            // own class.
            EXPECT_EQ(bool(object), &lib == &cls) << cls.progId;
        }
        const QByteArray lower = QByteArray(lib.clsid).toLower();
        m_windows.raiseAndActivate(0x2200003);
        // The temporary is released at the end of this statement, which types the token a second
        // time.
        EXPECT_TRUE(ComPtr<>(create(lower.constData(), &s))) << "identifiers match ignoring case";
        // One token from the matching class and one from the lower-case identifier: "|[]||[]|" for
        // the first library.
        EXPECT_EQ(m_keyboard.typed, QString::fromLatin1(lib.token).repeated(2));
    }
}

// A trigger created where there is no display types nothing; each trigger
// library says why in its log, once however often it is used.
TEST_F(TriggerComponentsTest, WithoutAWindowSystemEachTriggerSaysSoOnce)
{
    Services s = services();
    // Only the window pointer is taken away; the keyboard stays, so an empty typed text shows that
    // the trigger held back.
    s.windows = nullptr;
    DlComponentRuntime runtime(*m_registry);
    runtime.setServices(s);
    test::LogCapture log;
    for (const Trigger& t : kTriggers) {
        SCOPED_TRACE(t.progId);
        // Each pass releases its object at the closing brace: three uses of three triggers make
        // nine releases, yet only three messages are expected.
        for (int use = 0; use < 3; ++use) {
            ComPtr<> object = runtime.createByProgId(QString::fromLatin1(t.progId));
            ASSERT_TRUE(object);
        }
    }
    EXPECT_TRUE(m_keyboard.typed.isEmpty());
    EXPECT_TRUE(m_windows.calls.isEmpty());
    // Reads only the triggers' own category, so unrelated messages do not upset the count.
    const QStringList said = log.texts("pandrel.keypop");
    ASSERT_EQ(said.size(), int(std::size(kTriggers))) << said.join(QLatin1Char('\n')).toStdString();
    for (const QString& text : said)
        EXPECT_TRUE(text.contains(QLatin1String("no window system"))) << text.toStdString();
}

} // namespace
} // namespace pandrel
