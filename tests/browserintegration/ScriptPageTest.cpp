// The one reader of a script page, which the bundled browser and the bridge
// both run: what each page the project ships creates, pages that create
// nothing, and a page that names a class nobody registered.
#include "browserintegration/ScriptPage.h"
#include "browserintegration/BrowserKeys.h"
#include "fakes/FakeComponentRuntime.h"
#include "platform/ClassIds.h"
#include "platform/Services.h"
#include "platform/sqlite/SqliteRegistry.h"
#include "resident/PrintQString.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pandrel {
namespace {

// The pages below spell these names out as literals, so the table also checks that the constants
// match what scripts really write.
const QString kKEY1pop = QString::fromLatin1(progid::KEY1pop);
const QString kKEY2pop = QString::fromLatin1(progid::KEY2pop);
const QString kPopit = QString::fromLatin1(progid::popit);

QString script(const char* code)
{
    return QStringLiteral("<html><body><script>\n%1\n</script></body></html>")
        .arg(QString::fromUtf8(code));
}

// Sets up an install directory, the two hives and a runtime that knows the three trigger classes.
// A test writes a page, registers it and hands its path to ScriptPage::read.
class ScriptPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The install directory is a folder below the temporary one, so the registry files lie
        // outside it.
        m_app = m_dir.filePath(QStringLiteral("app"));
        ASSERT_TRUE(QDir().mkpath(m_app));
        m_registry = std::make_unique<SqliteRegistry>(m_dir.filePath(QStringLiteral("user.db")),
                                                      m_dir.filePath(QStringLiteral("machine.db")));
        // The trigger classes; each object counts its final release.
        for (const QString& progId : {kKEY1pop, kKEY2pop, kPopit})
            m_runtime.add(progId, QStringLiteral("{00000000-0000-0000-0000-000000000001}"), [this] {
                // Each call makes a new object that is given the address of m_released. The three
                // classes can share one class ID here because the pages ask for them by name.
                return ComPtr<>(new test::RecordingComponent({}, &m_released));
            });
    }

    // A context-menu entry whose script page is path.
    void registerPage(const QString& path)
    {
        // The entry is named after the file alone, so two pages with the same file name in
        // different folders would share one key and the later would replace the earlier.
        const QString key = BrowserKeys::menuExtEntry(QFileInfo(path).fileName());
        ASSERT_EQ(m_registry->createKey(RegRoot::Users, key), RegStatus::Ok);
        RegValue v;
        v.text = path;
        // The empty name is the key's default value, the place where a menu entry keeps its
        // script.
        ASSERT_EQ(m_registry->setValue(RegRoot::Users, key, QString(), v), RegStatus::Ok);
    }

    // Returns the full path for registering. The file is closed when the function ends, so a page
    // read afterwards is complete.
    QString write(const QString& dir, const QString& name, const QString& content)
    {
        const QString path = dir + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(content.toUtf8());
        return path;
    }

    QTemporaryDir m_dir;
    QString m_app;
    std::unique_ptr<SqliteRegistry> m_registry;
    test::FakeComponentRuntime m_runtime;
    int m_released = 0;
};

// Runs each page through reading and creating. asks is what the script names, in its order;
// created is what the runtime could make of it. The two differ only for unknown.htt, whose class
// is not registered.
TEST_F(ScriptPageTest, EachPageCreatesWhatItsScriptNamesAndDropsIt)
{
    struct Case {
        QString name;
        QString content; // empty: the page as the project ships it
        QStringList asks;
        QStringList created;
    };
    const Case cases[] = {
        {"fillit.htt", {}, {kKEY1pop}, {kKEY1pop}},
        {"key1.htt", {}, {kKEY1pop}, {kKEY1pop}},
        {"key2.htt", {}, {kKEY2pop}, {kKEY2pop}},
        {"fillsingle.htt", {}, {kPopit}, {kPopit}},
        {"blank.htt", {}, {}, {}},
        {"online.htt", {}, {}, {}},
        {"nothing.htt",
         QStringLiteral("<p>new ActiveXObject(\"Trellin.KEY1pop\")</p>") +
             script("document.title = 'new ActiveXObject';"),
         {},
         {}},
        // Only what the script would run: not in its comments, nor in a
        // script element an HTML comment holds.
        {"commented.htt",
         script("// var o = new ActiveXObject(\"Trellin.KEY1pop\");\n"
                "/* new ActiveXObject('Verdane.KEY2pop') */\n"
                "var u = 'http://example.org/'; var o = new ActiveXObject('Quopple.popit');") +
             QStringLiteral("<!-- <script>new ActiveXObject(\"Trellin.KEY1pop\")</script> -->"),
         {kPopit},
         {kPopit}},
        {"two.htt",
         script("new ActiveXObject(\"Verdane.KEY2pop\");") +
             script("<!-- an old page's hiding\nnew ActiveXObject ( 'Trellin.KEY1pop' );\n-->"),
         {kKEY2pop, kKEY1pop},
         {kKEY2pop, kKEY1pop}},
        {"unknown.htt",
         script("var o = new ActiveXObject(\"Nobody.Here\");"),
         {QStringLiteral("Nobody.Here")},
         {}},
    };

    // Every page the project ships is in the table.
    const QDir shipped(QStringLiteral(PANDREL_SOURCE_DIR "/shipped/files"));
    // A row without content stands for a shipped page. The names are sorted because entryList
    // returns them by name, so the order of the table does not matter.
    QStringList tabled;
    for (const Case& c : cases)
        if (c.content.isEmpty()) tabled.append(c.name);
    tabled.sort();
    EXPECT_EQ(shipped.entryList({QStringLiteral("*.htt")}, QDir::Files, QDir::Name), tabled);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = m_app + QLatin1Char('/') + c.name;
        if (c.content.isEmpty())
            ASSERT_TRUE(QFile::copy(shipped.filePath(c.name), path));
        else
            write(m_app, c.name, c.content);
        // Without this entry read() would refuse the page, and the rows would test the refusal
        // instead of the script.
        registerPage(path);

        const ScriptPage page = ScriptPage::read(m_registry.get(), path, m_app);
        ASSERT_EQ(page.refusal(), ScriptPage::Refusal::None);
        EXPECT_EQ(page.progIds(), c.asks);
        // The counter runs on through the whole fixture, so it starts from 0 for each page.
        m_released = 0;
        QStringList notCreated;
        // create() returns the names it made an object for and passes each of the others to the
        // callback, without stopping at a failure.
        EXPECT_EQ(page.create(&m_runtime, [&](const QString& p) { notCreated.append(p); }),
                  c.created);
        // The count is taken right after create() returns: two.htt must show 2 here, and a page
        // without objects 0.
        EXPECT_EQ(m_released, c.created.size()) << "each object is dropped at once";
        // Each name asked for ends up on exactly one side. For unknown.htt that is 1 not created
        // and 0 created, against 1 asked.
        EXPECT_EQ(notCreated.size() + c.created.size(), c.asks.size());
    }
}

// Apart from the last row, each path breaks one condition and meets the others, so a refusal can
// be put down to a single rule. A path outside the directory and one without an entry give the
// same answer, NotRegistered.
TEST_F(ScriptPageTest, OnlyARegisteredPageOfTheInstallDirectoryIsRead)
{
    const QString fill = script("new ActiveXObject(\"Trellin.KEY1pop\");");
    QTemporaryDir elsewhere;
    const QString outside = write(elsewhere.path(), QStringLiteral("outside.htt"), fill);
    registerPage(outside);
    const QString link = m_app + QStringLiteral("/link.htt");
    // The link itself lies in the install directory and is registered, but the file it leads to
    // does not, and that is what counts.
    ASSERT_TRUE(QFile::link(outside, link));
    registerPage(link);
    const QString unregistered = write(m_app, QStringLiteral("unregistered.htt"), fill);
    // Registered and inside, but no file to read.
    const QString folder = m_app + QStringLiteral("/folder.htt");
    // A folder with a page's name passes both rules and fails only when it is opened, which gives
    // the separate answer Unreadable.
    ASSERT_TRUE(QDir().mkpath(folder));
    registerPage(folder);
    const QString registered = write(m_app, QStringLiteral("registered.htt"), fill);
    registerPage(registered);

    const struct {
        QString path;
        ScriptPage::Refusal refusal;
    } cases[] = {
        {outside, ScriptPage::Refusal::NotRegistered},
        {link, ScriptPage::Refusal::NotRegistered},
        {unregistered, ScriptPage::Refusal::NotRegistered},
        {folder, ScriptPage::Refusal::Unreadable},
        {registered, ScriptPage::Refusal::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const ScriptPage page = ScriptPage::read(m_registry.get(), c.path, m_app);
        EXPECT_EQ(page.refusal(), c.refusal);
        // A refused page lists no names, so a caller that goes on to create() without looking at
        // the refusal creates nothing.
        EXPECT_EQ(page.progIds().isEmpty(), c.refusal != ScriptPage::Refusal::None);
    }
    // Without a registry no page can be shown to be registered, so even the good one is refused.
    EXPECT_EQ(ScriptPage::read(nullptr, registered, m_app).refusal(),
              ScriptPage::Refusal::NotRegistered);
    // Without a runtime nothing is created.
    EXPECT_TRUE(ScriptPage::read(m_registry.get(), registered, m_app).create(nullptr).isEmpty());
    // Reading only collects names. Even for the accepted page the runtime has made nothing, since
    // objects come from create() alone.
    EXPECT_TRUE(m_runtime.created.isEmpty());
}

} // namespace
} // namespace pandrel
