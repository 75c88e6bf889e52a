// The browser's side of the integration: registry entries, script pages,
// hosted controls, and what untrusted pages are refused.
#include "BrowserTestSupport.h"
#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "components/browseraccess/DBusBrowserAccess.h"
#include "fixture/BrowserFixture.h"
#include "platform/ClassIds.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/sqlite/SqliteRegistry.h"
#include "support/ComponentLibrary.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pandrel {
namespace {

using test::waitUntil;
namespace fx = browserfixture;

// Read and written under RegRoot::Users, which is why the path starts with a user's hive name.
// Each subkey is one context menu entry, named by the text the menu shows.
const QString kMenuExt =
    QStringLiteral(".DEFAULT\\Software\\Microsoft\\Internet Explorer\\MenuExt");
// Used under RegRoot::LocalMachine, with one subkey for each toolbar button.
const QString kExtensions = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Extensions");

// A page inside the install directory, where test::page gives one outside it. Both places have a
// script.htt and a control.html, so a test can change the location alone and see what the browser
// then refuses.
QString trustedPage(const char* name)
{
    return QStringLiteral(PANDREL_APPDIR "/test-pages/") + QLatin1String(name);
}

// A file that cannot be opened gives an empty list, so a wait can poll for a file that its writer
// has not made yet. Blank lines are dropped, which keeps the newline at the end from adding an
// entry.
QStringList lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// What the fixture's objects reported, oldest first, such as "created Recorder". SetUp deletes the
// file, so a test may compare the whole list and thereby also prove that nothing else was created.
QStringList fixtureLog()
{
    return lines(Paths::userDir() + QLatin1Char('/') + QLatin1String(fx::kLogName));
}

// A stand-in for the resident program that the trigger test installs: the
// token receiver, which reports into this file and shows its window (with the
// resident caption) only once the other file exists. The browser passes its
// environment on to the programs it starts.
QString receiverOut()
{
    return Paths::userDir() + QStringLiteral("/receiver.out");
}
QString receiverGo()
{
    return Paths::userDir() + QStringLiteral("/receiver.go");
}

// Blocks for up to 30 seconds. A failed call comes back as a message of another type and does not
// throw, so a caller that must tell failure from an empty answer has to look at type().
QDBusMessage browserCall(const QString& method, const QList<QVariant>& args)
{
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.pandrel.Browser"),
                                                    QStringLiteral("/org/pandrel/Browser"),
                                                    QStringLiteral("org.pandrel.Browser"), method);
    m.setArguments(args);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 30000);
}

// One object element of a page as the browser reports it. An element that was refused is listed
// too, with hosted false.
struct ObjectBox {
    QString clsid;
    bool hosted;
    QRect box;
};

// The reply holds three parallel lists: class ids, hosted flags, and four numbers per object. An
// error or a reply of another shape gives an empty list, which the waits on its size take as not
// there yet.
QList<ObjectBox> objects(uint window)
{
    const QDBusMessage r = browserCall(QStringLiteral("HostedControls"), {window});
    QList<ObjectBox> list;
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().size() != 3) return list;
    const QStringList ids = r.arguments().at(0).toStringList();
    const auto hosted = qdbus_cast<QList<bool>>(r.arguments().at(1));
    const auto g = qdbus_cast<QList<int>>(r.arguments().at(2));
    // Object 1 takes numbers 4 to 7 as x, y, width and height. value() gives false or 0 past the
    // end, so a short list cannot crash the test.
    for (qsizetype i = 0; i < ids.size(); ++i)
        list.append(
            {ids[i], hosted.value(i),
             QRect(g.value(4 * i), g.value(4 * i + 1), g.value(4 * i + 2), g.value(4 * i + 3))});
    return list;
}

// The registry is shared by the whole suite and holds the fixture's classes; each test clears the
// menu and button keys, adds its own entries and only then opens a window. The browser is asked
// through m_access where that offers the call, and through browserCall for the test's view of
// menus, buttons and hosted controls.
class BrowserIntegration : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Set before any test makes its access object: a process takes its environment when it
        // starts, so a browser started from here must find both variables already in place.
        qputenv("RECEIVER_OUT", receiverOut().toUtf8());
        qputenv("RECEIVER_SHOW_WHEN", receiverGo().toUtf8());
        // The fixture classes, registered as an installation would.
        s_registry = new SqliteRegistry(Paths::userHiveFile(), Paths::machineHiveFile());
        const test::ComponentLibrary fixture(
            QStringLiteral(PANDREL_TEST_BINDIR "/browser-fixture/libbrowser_fixture.so"));
        // A fatal failure leaves s_registry set, and TearDownTestSuite still deletes it.
        ASSERT_TRUE(fixture) << fixture.error().toStdString();
        ASSERT_EQ(fixture.registerServer(*s_registry), 0);
    }
    static void TearDownTestSuite()
    {
        delete s_registry;
        s_registry = nullptr;
    }

    // Entries and log lines of an earlier test would break the exact comparisons of menus, buttons
    // and log. The class registrations from SetUpTestSuite lie under other keys and stay.
    void SetUp() override
    {
        QFile::remove(Paths::userDir() + QLatin1Char('/') + QLatin1String(fx::kLogName));
        s_registry->deleteKey(RegRoot::Users, kMenuExt);
        s_registry->deleteKey(RegRoot::LocalMachine, kExtensions);
        m_access = std::make_unique<DBusBrowserAccess>(test::browserProgram());
    }

    // The key has to exist before a value goes into it. A failed assertion returns from this
    // helper only, so the calling test runs on and is marked as failed.
    static void setText(RegRoot root, const QString& key, const QString& name, const QString& v)
    {
        ASSERT_EQ(s_registry->createKey(root, key), RegStatus::Ok);
        RegValue value;
        value.text = v;
        ASSERT_EQ(s_registry->setValue(root, key, name, value), RegStatus::Ok);
    }
    // The script page is the key's unnamed value. Passing nullopt writes no contexts value at all,
    // which is different from writing 0: the tests expect such an entry to show everywhere.
    static void addMenuEntry(const QString& text, const QString& script,
                             std::optional<std::uint32_t> contexts)
    {
        const QString key = kMenuExt + QLatin1Char('\\') + text;
        setText(RegRoot::Users, key, QString(), script);
        if (contexts) {
            RegValue v;
            v.type = RegType::Dword;
            v.dword = *contexts;
            ASSERT_EQ(s_registry->setValue(RegRoot::Users, key, QStringLiteral("contexts"), v),
                      RegStatus::Ok);
        }
    }
    // The id only names the subkey and must differ between the buttons of one test, or the later
    // one overwrites the earlier. Another clsid makes an entry that is complete but should not
    // become a button.
    static void addButton(const QString& id, const QString& text, const QString& script,
                          const char* clsid = clsid::ScriptButton)
    {
        const QString key = kExtensions + QLatin1Char('\\') + id;
        setText(RegRoot::LocalMachine, key, QStringLiteral("ButtonText"), text);
        setText(RegRoot::LocalMachine, key, QStringLiteral("CLSID"), QLatin1String(clsid));
        setText(RegRoot::LocalMachine, key, QStringLiteral("Default Visible"),
                QStringLiteral("Yes"));
        setText(RegRoot::LocalMachine, key, QStringLiteral("Script"), script);
        setText(RegRoot::LocalMachine, key, QStringLiteral("Icon"),
                QStringLiteral(PANDREL_APPDIR "/fill1.ico"));
    }

    // Presses the toolbar button with this text in window b.
    static void press(IBrowser& b, const QString& text)
    {
        // The reply holds the texts and, in the same order, four numbers per button. They are used
        // as screen coordinates, since mousemove gets no window here.
        const QDBusMessage r = browserCall(QStringLiteral("ToolbarButtons"), {serial(b)});
        const QStringList texts = r.arguments().value(0).toStringList();
        const auto g = qdbus_cast<QList<int>>(r.arguments().value(1));
        const auto i = texts.indexOf(text);
        ASSERT_GE(i, 0) << text.toStdString();
        // Clicks the middle of the button. For i = 2 the numbers start at 8, and a left edge of
        // 100 with a width of 24 gives x = 112.
        test::xdotool({QStringLiteral("mousemove"),
                       QString::number(g.value(4 * i) + g.value(4 * i + 2) / 2),
                       QString::number(g.value(4 * i + 1) + g.value(4 * i + 3) / 2),
                       QStringLiteral("click"), QStringLiteral("1")});
    }

    // A shown browser window on a page, with the page's title in place.
    std::unique_ptr<IBrowser> open(const QString& path, const QString& title)
    {
        auto b = m_access->createBrowser();
        EXPECT_TRUE(b);
        // The caller gets null and must assert on it before going on.
        if (!b) return b;
        b->setToolBar(true);
        b->setMenuBar(true);
        b->setVisible(true);
        b->navigate(path);
        // Navigation answers before the page is there, so the title is what tells that the new
        // document is in place. Only its start is compared because the browser adds its own
        // suffix. After a timeout the window is still returned, with the failure recorded.
        EXPECT_TRUE(waitUntil([&] {
            auto h = b->hwnd();
            return h && test::xdotool({QStringLiteral("getwindowname"), QString::number(*h)})
                            .startsWith(title);
        })) << path.toStdString();
        return b;
    }
    // Goes through all open windows and compares X11 ids, as the client interface does not give
    // the number. The browser must still have its window. 0 stands for not found.
    static uint serial(IBrowser& b)
    {
        // The window's number on the bus is what WindowAt gives for it.
        const int count =
            browserCall(QStringLiteral("WindowCount"), {}).arguments().value(0).toInt();
        for (int i = 0; i < count; ++i) {
            const uint w =
                browserCall(QStringLiteral("WindowAt"), {i}).arguments().value(0).toUInt();
            if (browserCall(QStringLiteral("Hwnd"), {w}).arguments().value(0).toUInt() == *b.hwnd())
                return w;
        }
        return 0;
    }

    // Owned by the suite, from SetUpTestSuite to TearDownTestSuite. It is static because the
    // static helpers write through it.
    static SqliteRegistry* s_registry;
    std::unique_ptr<DBusBrowserAccess> m_access;
};

SqliteRegistry* BrowserIntegration::s_registry = nullptr;

TEST_F(BrowserIntegration, ContextMenuEntriesShowOnlyInTheirContexts)
{
    const QString fill = QStringLiteral("[Pandrel]填表");
    const QString extra = QStringLiteral("[Pandrel]功能扩展");
    // The mask 0xF3 is 1111 0011 in binary. The missing bits are 0x4 for form controls and 0x8 for
    // tables, so this entry must be absent at exactly those two points below.
    addMenuEntry(fill, trustedPage("script.htt"), 0xF3);
    // Without a contexts value the entry is expected at every point, which also shows that the
    // menu was really asked for where the other one is absent.
    addMenuEntry(extra, trustedPage("script.htt"), std::nullopt);
    auto b = open(test::page("contexts.html"), QStringLiteral("Context fixture"));
    ASSERT_TRUE(b);
    const uint w = serial(*b);
    // The points match the layout of contexts.html; moving anything in that page means changing
    // them here.
    const struct {
        const char* where;
        int x, y;
        QStringList entries;
    } cases[] = {
        {"plain page", 400, 400, {fill, extra}},
        {"form control", 60, 35, {extra}},
        {"table", 60, 125, {extra}},
        {"image", 45, 225, {fill, extra}},
        {"anchor", 30, 315, {fill, extra}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        QStringList got = browserCall(QStringLiteral("ContextMenuEntries"), {w, c.x, c.y})
                              .arguments()
                              .value(0)
                              .toStringList();
        QStringList want = c.entries;
        // Both sides are sorted, so the order of the entries is not part of this test.
        got.sort();
        want.sort();
        EXPECT_EQ(got, want);
    }
}

TEST_F(BrowserIntegration, ASelectionOnlyEntryNeedsSelectedText)
{
    const QString entry = QStringLiteral("Selection only");
    // 0x10 alone is the bit for selected text, so no other context can bring the entry up.
    addMenuEntry(entry, trustedPage("script.htt"), 0x10);
    auto b = open(test::page("contexts.html"), QStringLiteral("Context fixture"));
    ASSERT_TRUE(b);
    const uint w = serial(*b);
    // Asks at the same point each time, so the selection is the only thing that differs between
    // the two answers.
    auto entries = [&] {
        return browserCall(QStringLiteral("ContextMenuEntries"), {w, 320, 40})
            .arguments()
            .value(0)
            .toStringList();
    };
    EXPECT_TRUE(entries().isEmpty());
    const QString hwnd = QString::number(*b->hwnd());
    test::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), hwnd});
    // A double click selects the word.
    test::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), hwnd,
                   QStringLiteral("330"), QStringLiteral("100"), QStringLiteral("click"),
                   QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
    // xdotool returns before the browser has handled the clicks, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return entries() == QStringList{entry}; }));
}

TEST_F(BrowserIntegration, ChoosingAContextMenuEntryRunsItsScriptPage)
{
    addMenuEntry(QStringLiteral("Run fixture"), trustedPage("script.htt"), std::nullopt);
    auto b = open(test::page("contexts.html"), QStringLiteral("Context fixture"));
    ASSERT_TRUE(b);
    const QString hwnd = QString::number(*b->hwnd());
    test::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), hwnd});
    auto popups = [] { return test::visibleWindows(QStringLiteral("pandrel-browser")); };
    // Taken before the right click, so that windows already on the screen are not mistaken for the
    // menu.
    const auto before = popups();
    test::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), hwnd,
                   QStringLiteral("450"), QStringLiteral("500"), QStringLiteral("click"),
                   QStringLiteral("3")});
    // Keys sent before the menu is up would go to the page.
    ASSERT_TRUE(waitUntil([&] { return popups() > before; }));
    // The registered entry is the menu's last one.
    test::xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    // The release is the last thing logged, so the list is complete when it is compared. It also
    // shows that the object does not outlive the script page's run.
    EXPECT_TRUE(waitUntil([] { return fixtureLog().contains("released Recorder"); }));
    EXPECT_EQ(fixtureLog(), QStringList({"created Recorder", "released Recorder"}));
}

TEST_F(BrowserIntegration, ToolbarButtonsComeFromTheHiveAndRunOnlyInstalledScriptPages)
{
    addButton(QStringLiteral("{0D7B2E51-0000-4000-8000-000000000001}"), QStringLiteral("填表"),
              trustedPage("script.htt"));
    // Registered, but a page outside the install directory: refused.
    addButton(QStringLiteral("{0D7B2E51-0000-4000-8000-000000000002}"), QStringLiteral("Outside"),
              test::page("script.htt"));
    // Not the script-button class: no button.
    addButton(QStringLiteral("{0D7B2E51-0000-4000-8000-000000000003}"), QStringLiteral("Other"),
              trustedPage("script.htt"), "{00000000-0000-0000-0000-000000000000}");
    auto b = open(test::page("form.html"), QStringLiteral("Form fixture"));
    ASSERT_TRUE(b);
    const QDBusMessage r = browserCall(QStringLiteral("ToolbarButtons"), {serial(*b)});
    QStringList texts = r.arguments().value(0).toStringList();
    const auto g = qdbus_cast<QList<int>>(r.arguments().value(1));
    // The entry with the foreign class is left out. The one outside the install directory does get
    // a button, since its page is refused only when it is pressed.
    ASSERT_EQ(texts.size(), 2);
    // Works on the one reply read above, so the texts and the numbers belong together.
    auto centre = [&](const QString& text) {
        const auto i = texts.indexOf(text);
        return QStringList{QString::number(g.value(4 * i) + g.value(4 * i + 2) / 2),
                           QString::number(g.value(4 * i + 1) + g.value(4 * i + 3) / 2)};
    };
    ASSERT_TRUE(texts.contains(QStringLiteral("填表")));
    ASSERT_TRUE(texts.contains(QStringLiteral("Outside")));

    // The refused button is pressed first. By the time the second one has finished, anything the
    // first had created would have had the longer time to reach the log.
    test::xdotool(QStringList{QStringLiteral("mousemove")} + centre(QStringLiteral("Outside")) +
                  QStringList{QStringLiteral("click"), QStringLiteral("1")});
    test::xdotool(QStringList{QStringLiteral("mousemove")} + centre(QStringLiteral("填表")) +
                  QStringList{QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([] { return fixtureLog().contains("released Recorder"); }));
    // Exactly one object: the page outside the install directory made none.
    EXPECT_EQ(fixtureLog(), QStringList({"created Recorder", "released Recorder"}));
}

TEST_F(BrowserIntegration, AWebPageCannotCreateObjects)
{
    // The wait for this title is half of the test: the page has to arrive at "refused". Checked
    // any earlier, an empty log would prove nothing.
    auto b = open(test::page("activex.html"), QStringLiteral("refused"));
    ASSERT_TRUE(b);
    EXPECT_TRUE(fixtureLog().isEmpty());
}

TEST_F(BrowserIntegration, ControlsAreHostedOnlyInTrustedPages)
{
    // A page outside the install directory: seen, refused, nothing created.
    auto b = open(test::page("control.html"), QStringLiteral("Control fixture"));
    ASSERT_TRUE(b);
    const uint w = serial(*b);
    // Until both elements are listed, the loop below could pass on an empty list.
    ASSERT_TRUE(waitUntil([&] { return objects(w).size() == 2; }));
    for (const ObjectBox& o : objects(w))
        EXPECT_FALSE(o.hosted) << o.clsid.toStdString();
    EXPECT_TRUE(fixtureLog().isEmpty());

    // A page of the install directory: the control class only.
    b->navigate(trustedPage("control.html"));
    // The page before also had two objects, so the size alone would be true at once. A hosted one
    // can only come from the new page.
    ASSERT_TRUE(waitUntil([&] {
        const auto list = objects(w);
        return list.size() == 2 && (list[0].hosted || list[1].hosted);
    }));
    for (const ObjectBox& o : objects(w)) {
        SCOPED_TRACE(o.clsid.toStdString());
        // The second element names another class and stays refused even here: the page's place is
        // not enough, the class has to be a control as well.
        EXPECT_EQ(o.hosted, o.clsid == QLatin1String(fx::kControlClsid));
        if (o.hosted) {
            EXPECT_EQ(o.box.size(), QSize(300, 200));
        }
    }
    // The log was still empty after the first page, so this one line comes from the second.
    EXPECT_EQ(fixtureLog(), QStringList({"created Control"}));

    // The control follows its element when the page scrolls.
    auto box = [&] {
        // Gives the hosted control's rectangle, or an empty one while none is hosted.
        for (const ObjectBox& o : objects(w))
            if (o.hosted) return o.box;
        return QRect();
    };
    const QRect before = box();
    auto doc = b->document();
    ASSERT_TRUE(doc);
    auto info = doc->allInfo();
    ASSERT_TRUE(info);
    // setValues addresses elements by their index in document order, so the box is looked up by
    // name and does not depend on what else the page holds.
    int scroll = -1;
    for (size_t i = 0; i < info->size(); ++i)
        if ((*info)[i].name == QLatin1String("scroll")) scroll = int(i);
    ASSERT_GE(scroll, 0);
    // Writing the value makes the page scroll by that many pixels. A control at top 150 must then
    // be at 50, with its size unchanged.
    ASSERT_TRUE(doc->setValues({{scroll, QStringLiteral("100")}}));
    EXPECT_TRUE(waitUntil([&] { return box().top() == before.top() - 100; }));
    EXPECT_EQ(box().size(), before.size());

    // And when the window narrows: the centred element moves left.
    test::xdotool({QStringLiteral("windowsize"), QString::number(*b->hwnd()), QStringLiteral("600"),
                   QStringLiteral("700")});
    EXPECT_TRUE(waitUntil([&] { return box().left() < before.left(); }));
    // This also rules out the empty rectangle, whose left edge of 0 could have satisfied the wait.
    EXPECT_EQ(box().size(), before.size());
}

TEST_F(BrowserIntegration, APageWrittenByAutomationHostsControls)
{
    // This page lies outside the install directory. What is hosted below therefore depends on the
    // content having been written by automation, not on the address.
    auto b = open(test::page("form.html"), QStringLiteral("Form fixture"));
    ASSERT_TRUE(b);
    const uint w = serial(*b);
    auto doc = b->document();
    ASSERT_TRUE(doc);
    // The class id constant has braces and the classid attribute takes none. Of the 38 characters,
    // mid(1, 36) keeps those between the braces.
    ASSERT_TRUE(
        doc->write(QStringLiteral("<html><body><p align=center><object width='768' height='392' "
                                  "classid='clsid:%1'></object></p></body></html>")
                       .arg(QString::fromLatin1(fx::kControlClsid).mid(1, 36))));
    // The size has to match the element's width and height attributes, so the control is laid out
    // and not merely created.
    EXPECT_TRUE(waitUntil([&] {
        const auto list = objects(w);
        return list.size() == 1 && list[0].hosted && list[0].box.size() == QSize(768, 392);
    }));
    EXPECT_EQ(fixtureLog(), QStringList({"created Control"}));
    // Leaving the page lets the control go.
    b->navigate(test::page("form.html"));
    EXPECT_TRUE(waitUntil([] { return fixtureLog().contains("released Control"); }));
}

// A trigger whose resident window is missing starts the resident program and
// waits for its window, on the browser's GUI thread. The browser answers on
// its bus meanwhile: only after that answer does the window appear, and the
// trigger, still waiting, types its token into it.
TEST_F(BrowserIntegration, TheBrowserAnswersWhileATriggerWaitsForTheResidentWindow)
{
    // Stands in for the install directory and has to exist until the test ends, as the receiver is
    // started from it under the resident program's name.
    QTemporaryDir install;
    ASSERT_TRUE(install.isValid());
    ASSERT_TRUE(QFile::link(QStringLiteral(PANDREL_TEST_BINDIR "/triggers_token_receiver"),
                            install.filePath(QStringLiteral("Kestrup"))));
    {
        // The protection comes first because the store is built on it and must be destroyed before
        // it. The block ends both, so this process has let go of the store before the browser is
        // put to work.
        SodiumDataProtection protection(Paths::protectionKeyFile());
        SqliteSettingsStore store(Paths::settingsStoreFile(), protection);
        ASSERT_TRUE(StoreLayout::setInstallDir(store, install.path()));
    }
    const test::ComponentLibrary trigger(QStringLiteral(PANDREL_APPDIR "/libTrellin.so"));
    ASSERT_TRUE(trigger) << trigger.error().toStdString();
    // Registers the trigger's classes in the same hive as the fixture's, which is where the page
    // behind the button finds them.
    ASSERT_EQ(trigger.registerServer(*s_registry), 0);
    // SetUp does not touch these two. An old report would end the first wait too early, and an old
    // go file would let the window appear at once, so that the trigger would never have to wait.
    QFile::remove(receiverOut());
    QFile::remove(receiverGo());
    addButton(QStringLiteral("{0D7B2E51-0000-4000-8000-000000000004}"), QStringLiteral("填表"),
              QStringLiteral(PANDREL_APPDIR "/key1.htt"));
    auto b = open(test::page("form.html"), QStringLiteral("Form fixture"));
    ASSERT_TRUE(b);

    press(*b, QStringLiteral("填表"));
    // From this line on the receiver is running and holding its window back, so the trigger is in
    // the middle of its wait.
    ASSERT_TRUE(waitUntil([] { return lines(receiverOut()).contains("waiting"); }));

    // The point of the test: a browser that did not serve its bus during the wait would run into
    // the 30 second limit here.
    const QDBusMessage answer = browserCall(QStringLiteral("WindowCount"), {});
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    // Its existence is the signal, so nothing is written into it.
    QFile go(receiverGo());
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();

    // The whole line has to match. It shows that the trigger outlasted the bus call and still
    // delivered its text.
    EXPECT_TRUE(waitUntil([] { return lines(receiverOut()).contains("text:|[]|"); }))
        << lines(receiverOut()).join(QLatin1Char(' ')).toStdString();
}

TEST_F(BrowserIntegration, TheInstallationStepRecordsTheBrowserVersion)
{
    const QString key =
        QStringLiteral("Software\\Microsoft\\Internet Explorer\\ActiveX Compatibility");
    // A version left by an earlier installation would otherwise pass for the one written by this
    // step.
    s_registry->deleteKey(RegRoot::LocalMachine, key);
    QProcess step;
    step.start(test::browserProgram(), {QStringLiteral("--register")});
    // With this argument the program does its work and ends, where a normal start would keep a
    // window open.
    ASSERT_TRUE(step.waitForFinished(30000));
    EXPECT_EQ(step.exitCode(), 0);
    // The step ran in another process, so reading the value here shows that it reached the hive
    // file.
    const auto v = s_registry->value(RegRoot::LocalMachine, key, QStringLiteral("Version"));
    ASSERT_TRUE(v);
    // Only the major version is fixed; the rest may change without breaking the test.
    EXPECT_TRUE(v->text.startsWith(QLatin1String("5.")));
}

} // namespace
} // namespace pandrel
