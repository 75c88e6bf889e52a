// The editor end to end: the resident program's "编辑_添加" opens a browser
// window that hosts the editor, and what is saved there reaches the store the
// resident menus read. Runs inside its own X display and session bus.
#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "components/browseraccess/BrowserBus.h"
#include "platform/ClassIds.h"
#include "platform/Paths.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "support/SessionSupport.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

using namespace pandrel;

namespace {

const QString kAppDir = QStringLiteral(PANDREL_APPDIR);
const QString kResidentCaption = QStringLiteral("^         10$");
const QString kBareClsid = QString::fromLatin1(clsid::Dossel).mid(1, 36);

// Control positions inside the editor, in pixels at 96 DPI: the frame sits
// 80 twips above the control's top.
const QPoint kNameBox(168 + 40, 48 - 5 + 10);
const QPoint kSiteBox(96 + 40, 72 - 5 + 10);
const QPoint kSaveButton(80 + 36, 320 - 5 + 12);
const QPoint kNewButton(368 + 36, 320 - 5 + 12);

using test::waitUntil;
using test::xdotool;

// With PANDREL_TEST_SHOTS set, the screen at a failing step is kept there.
void snapshot(const char* name)
{
    const QString dir = qEnvironmentVariable("PANDREL_TEST_SHOTS");
    if (dir.isEmpty()) return;
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + '/' + QLatin1String(name) + ".png");
}

struct Hosted {
    uint window = 0;
    QRect geometry; // in the page view
};

class EditorSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("PANDREL_USER_DIR"))
            << "runs only inside tests/session/run-in-session.sh";
        ASSERT_EQ(QProcess::execute(QStringLiteral(PANDREL_SOURCE_DIR "/scripts/register-all.sh"),
                                    {kAppDir}),
                  0);
        resident.setProgram(kAppDir + QStringLiteral("/Kestrup"));
        resident.start();
        ASSERT_TRUE(resident.waitForStarted());
        // A first start greets the user with a hint before the window shows.
        ASSERT_TRUE(waitUntil(
            [this] {
                const QString hint = xdotool({"search", "--name", "^\\[Pandrel\\]提示$"});
                if (!hint.isEmpty()) {
                    xdotool({"windowactivate", "--sync", hint.section('\n', 0, 0)});
                    xdotool({"key", "Return"});
                }
                return !residentWindow().isEmpty();
            },
            60000))
            << "no resident window";
        ASSERT_TRUE(waitUntil([this] {
            return !setting(QStringLiteral("WebInfo1"), "1").isEmpty();
        })) << "first-run set-up wrote no profile";
    }
    void TearDown() override
    {
        resident.terminate();
        if (!resident.waitForFinished(5000)) {
            resident.kill();
            resident.waitForFinished();
        }
        // Each test starts without browser windows; a hidden one goes when released.
        if (bus.isRunning()) {
            for (uint w : windows()) {
                bus.call(QStringLiteral("SetVisible"), {w, false});
                bus.call(QStringLiteral("ReleaseWindow"), {w});
            }
        }
    }

    QString residentWindow()
    {
        return xdotool({"search", "--name", kResidentCaption}).section('\n', 0, 0);
    }

    QString setting(const QString& section, const QString& key)
    {
        SodiumDataProtection protection(Paths::protectionKeyFile());
        SqliteSettingsStore store(Paths::settingsStoreFile(), protection);
        return store.value(QString::fromLatin1(kApp), section, key);
    }

    QList<uint> windows()
    {
        QList<uint> list;
        const QDBusMessage count = bus.call(QStringLiteral("WindowCount"), {});
        if (BrowserBus::failed(count)) return list;
        for (int i = 0; i < count.arguments().value(0).toInt(); ++i) {
            const QDBusMessage w = bus.call(QStringLiteral("WindowAt"), {i});
            if (!BrowserBus::failed(w)) list.append(w.arguments().value(0).toUInt());
        }
        return list;
    }

    // Every editor control the browser hosts, window by window.
    QList<Hosted> editors()
    {
        QList<Hosted> found;
        for (uint w : windows()) {
            const QDBusMessage r = bus.call(QStringLiteral("HostedControls"), {w});
            if (BrowserBus::failed(r)) continue;
            // Class identifiers, whether a control sits over each, and their boxes.
            const QStringList ids = r.arguments().value(0).toStringList();
            const QList<bool> hosted = qdbus_cast<QList<bool>>(r.arguments().value(1));
            const QList<int> g = qdbus_cast<QList<int>>(r.arguments().value(2));
            for (int i = 0; i < ids.size() && i < hosted.size() && 4 * i + 3 < g.size(); ++i)
                if (hosted[i] && ids[i].contains(kBareClsid, Qt::CaseInsensitive))
                    found.append({w, QRect(g[4 * i], g[4 * i + 1], g[4 * i + 2], g[4 * i + 3])});
        }
        return found;
    }

    QStringList residentWindows()
    {
        return test::searchWindows({"--onlyvisible", "--classname", "Kestrup"});
    }

    // Asks the resident program for its profile menu; the menu's window, or empty.
    // A token typed while the resident window is still passing the focus to
    // its text box can lose characters; the channel ignores the stray rest
    // until a whole token arrives, so the token is simply typed again.
    QString popUpProfileMenu()
    {
        QString menu;
        for (int attempt = 0; attempt < 3 && menu.isEmpty(); ++attempt) {
            // The strip out of sight is a window no manager handles: it is
            // raised and focused directly, as the trigger does.
            xdotool({"windowraise", residentWindow()});
            xdotool({"windowfocus", "--sync", residentWindow()});
            const QStringList before = residentWindows();
            xdotool({"type", "--delay", "30", "|[]|"});
            waitUntil(
                [&] {
                    for (const QString& w : residentWindows())
                        if (!before.contains(w)) menu = w;
                    return !menu.isEmpty();
                },
                5000);
        }
        return menu;
    }

    void chooseEditFromProfileMenu()
    {
        popUpProfileMenu();
        xdotool({"key", "--delay", "100", "Down", "Return"});
    }

    int profileMenuHeight()
    {
        const QString menu = popUpProfileMenu();
        const QString shell = xdotool({"getwindowgeometry", "--shell", menu});
        xdotool({"key", "Escape"});
        for (const QString& line : shell.split('\n'))
            if (line.startsWith("HEIGHT=")) return line.section('=', 1).toInt();
        return 0;
    }

    // A picture of an editor's window and where its page view starts on the
    // screen. The view fills the window below its bars; its top row is the
    // first of the page's grey.
    struct Shot {
        QImage image;
        QPoint origin; // the window's top left on the screen
        int viewTop = -1;
    };
    Shot shoot(const Hosted& editor)
    {
        Shot shot;
        const QDBusMessage h = bus.call(QStringLiteral("Hwnd"), {editor.window});
        if (BrowserBus::failed(h)) return shot;
        const QString shell = xdotool(
            {"getwindowgeometry", "--shell", QString::number(h.arguments().value(0).toUInt())});
        int width = 0, height = 0;
        for (const QString& line : shell.split('\n')) {
            const QString value = line.section('=', 1);
            if (line.startsWith("X=")) shot.origin.setX(value.toInt());
            if (line.startsWith("Y=")) shot.origin.setY(value.toInt());
            if (line.startsWith("WIDTH=")) width = value.toInt();
            if (line.startsWith("HEIGHT=")) height = value.toInt();
        }
        shot.image = QGuiApplication::primaryScreen()
                         ->grabWindow(0, shot.origin.x(), shot.origin.y(), width, height)
                         .toImage();
        const int column = editor.geometry.center().x();
        for (int row = 0; row < shot.image.height() && shot.viewTop < 0; ++row)
            if (shot.image.pixel(column, row) == qRgb(0xCC, 0xCC, 0xCC)) shot.viewTop = row;
        return shot;
    }

    std::optional<QPoint> screenPoint(const Hosted& editor, QPoint inControl)
    {
        // A window just shown may not have painted its page yet.
        Shot shot;
        waitUntil(
            [&] {
                shot = shoot(editor);
                return shot.viewTop >= 0;
            },
            10000);
        if (shot.viewTop < 0) return std::nullopt;
        return shot.origin + QPoint(0, shot.viewTop) + editor.geometry.topLeft() + inControl;
    }

    // The links under the editor, left to right: the middle of the first row
    // of link blue of each.
    QList<QPoint> linksBelow(const Hosted& editor)
    {
        const Shot shot = shoot(editor);
        QList<QPoint> links;
        if (shot.viewTop < 0) return links;
        auto isLink = [](QRgb c) { return qBlue(c) > 180 && qRed(c) < 80 && qGreen(c) < 80; };
        for (int row = shot.viewTop + editor.geometry.bottom() + 1; row < shot.image.height();
             ++row) {
            int first = -1, last = -1;
            for (int x = 0; x < shot.image.width(); ++x) {
                if (!isLink(shot.image.pixel(x, row))) continue;
                if (first >= 0 && x - last > 24) {
                    links.append(shot.origin + QPoint((first + last) / 2, row + 2));
                    first = -1;
                }
                if (first < 0) first = x;
                last = x;
            }
            if (first >= 0) {
                links.append(shot.origin + QPoint((first + last) / 2, row + 2));
                break;
            }
        }
        return links;
    }

    void click(QPoint at)
    {
        xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
        xdotool({"click", "1"});
    }

    void replaceText(const Hosted& editor, QPoint box, const QString& text)
    {
        const std::optional<QPoint> at = screenPoint(editor, box);
        ASSERT_TRUE(at);
        click(*at);
        xdotool({"key", "ctrl+a"});
        xdotool({"type", "--delay", "30", text});
    }

    // Saves and answers the editor's confirmation once the store has the name.
    void save(const Hosted& editor, const QString& expectName, int slot = 1)
    {
        const std::optional<QPoint> at = screenPoint(editor, kSaveButton);
        ASSERT_TRUE(at);
        click(*at);
        ASSERT_TRUE(waitUntil([&] {
            return setting(QStringLiteral("WebInfo%1").arg(slot), "1") == expectName;
        })) << "saved name: "
            << setting(QStringLiteral("WebInfo%1").arg(slot), "1").toStdString();
        // The save's message box is modal and has the focus.
        waitUntil(
            [&] {
                return xdotool({"getactivewindow", "getwindowname"}) == "Kestrup[Pandrel]";
            },
            5000);
        xdotool({"key", "Return"});
    }

    QProcess resident;
    BrowserBus bus{QDBusConnection::sessionBus()};
};

TEST_F(EditorSessionTest, EditorOpensOnSlotOneAndItsSaveReachesTheStore)
{
    const QString site = setting("WebInfo1", "2");
    chooseEditFromProfileMenu();
    const bool hosted = waitUntil([this] { return editors().size() == 1; });
    snapshot("editor-opened");
    ASSERT_TRUE(hosted) << "no editor control hosted";
    EXPECT_EQ(setting("WebInfo", "Help"), "webedit");

    // Only the name changes: the rest of slot 1 was loaded into the boxes and
    // goes back as it was.
    const Hosted editor = editors().first();
    replaceText(editor, kNameBox, "EditedOne");
    save(editor, "EditedOne");
    EXPECT_EQ(setting("WebInfo1", "2"), site);
}

TEST_F(EditorSessionTest, TwoEditorWindowsWorkSideBySide)
{
    chooseEditFromProfileMenu();
    ASSERT_TRUE(waitUntil([this] { return editors().size() == 1; }));
    chooseEditFromProfileMenu();
    ASSERT_TRUE(waitUntil([this] { return editors().size() == 2; }));

    const QList<Hosted> both = editors();
    ASSERT_NE(both[0].window, both[1].window);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QString name = QStringLiteral("Window%1").arg(i);
        bus.call(QStringLiteral("SetVisible"), {both[i].window, true});
        replaceText(both[i], kNameBox, name);
        replaceText(both[i], kSiteBox, QStringLiteral("http://w%1.example/").arg(i));
        save(both[i], name);
        EXPECT_EQ(setting("WebInfo1", "2"), QStringLiteral("http://w%1.example/").arg(i));
    }
}

TEST_F(EditorSessionTest, ProfileAddedInTheEditorShowsInTheNextProfileMenu)
{
    const int before = profileMenuHeight();
    ASSERT_GT(before, 0) << "no profile menu";

    chooseEditFromProfileMenu();
    ASSERT_TRUE(waitUntil([this] { return editors().size() == 1; }));
    const Hosted editor = editors().first();
    const std::optional<QPoint> add = screenPoint(editor, kNewButton);
    ASSERT_TRUE(add);
    click(*add);
    // The new profile's name box has the focus.
    xdotool({"type", "--delay", "30", "AddedThree"});
    save(editor, "AddedThree", 3);

    EXPECT_GT(profileMenuHeight(), before) << "the menu did not grow by the new profile";
}

// A box a person types into keeps its input method: pinyin typed into the
// name box arrives as Chinese, and that is what is saved.
TEST_F(EditorSessionTest, PinyinTypedIntoTheNameBoxIsSavedAsChinese)
{
    if (qEnvironmentVariableIsEmpty("PANDREL_TEST_INPUT_METHOD"))
        GTEST_SKIP() << "runs only with an input method switched on (tests/session/with-fcitx5.sh)";
    chooseEditFromProfileMenu();
    ASSERT_TRUE(waitUntil([this] { return editors().size() == 1; })) << "no editor control hosted";
    const Hosted editor = editors().first();
    bus.call(QStringLiteral("SetVisible"), {editor.window, true});
    // The input method shows its candidate panel while it composes and hides
    // it once it has committed the text; the save waits for that.
    auto panels = [] { return test::visibleWindows(QStringLiteral("fcitx")); };
    const qsizetype idle = panels();
    replaceText(editor, kNameBox, QStringLiteral("nihao"));
    EXPECT_TRUE(waitUntil([&] { return panels() > idle; }, 10000)) << "no composition shown";
    xdotool({"key", "space"});
    EXPECT_TRUE(waitUntil([&] { return panels() == idle; }, 10000)) << "composition not committed";
    snapshot("pinyin-typed");
    save(editor, QStringLiteral("你好"));
}

// The window is named for the editor, with the suffix by which other programs
// find browser windows; "退  出" closes it, the other links open their pages.
TEST_F(EditorSessionTest, LinksUnderTheEditorCloseItOrOpenThePagesOfTheInstallDirectory)
{
    // What each link leads to; none for "退  出".
    const char* pages[] = {nullptr, "/online.htt", "/help.htm"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int before = editors().size();
        chooseEditFromProfileMenu();
        ASSERT_TRUE(waitUntil([&] { return editors().size() == before + 1; }));
        const Hosted editor = editors().last();
        bus.call(QStringLiteral("SetVisible"), {editor.window, true});
        const QString hwnd = QString::number(
            bus.call(QStringLiteral("Hwnd"), {editor.window}).arguments().value(0).toUInt());
        const QString title =
            QStringLiteral("[Pandrel] 编辑填表资料 - Microsoft Internet Explorer");
        EXPECT_TRUE(waitUntil([&] {
            return xdotool({"getwindowname", hwnd}) == title;
        })) << "title: "
            << xdotool({"getwindowname", hwnd}).toStdString();
        if (i == 0) snapshot("editor-title");
        // The window shows, then paints: the links are looked for until they are there.
        QList<QPoint> links;
        waitUntil([&] {
            links = linksBelow(editor);
            return links.size() == 3;
        });
        ASSERT_EQ(links.size(), 3) << "links found under the editor";
        click(links[i]);
        if (!pages[i]) {
            EXPECT_TRUE(waitUntil([&] { return !windows().contains(editor.window); }))
                << "the editor's window stayed open";
            continue;
        }
        const QString expected = QUrl::fromLocalFile(kAppDir + pages[i]).toString();
        EXPECT_TRUE(waitUntil([&] {
            const QDBusMessage a = bus.call(QStringLiteral("Address"), {editor.window});
            return a.arguments().value(0).toString() == expected;
        })) << "address: "
            << bus.call(QStringLiteral("Address"), {editor.window})
                   .arguments()
                   .value(0)
                   .toString()
                   .toStdString();
        // Leaving the page unloads its editor; the resident program is not involved.
        EXPECT_TRUE(waitUntil([&] {
            for (const Hosted& h : editors())
                if (h.window == editor.window) return false;
            return true;
        }));
        bus.call(QStringLiteral("SetVisible"), {editor.window, false});
    }
}

} // namespace
