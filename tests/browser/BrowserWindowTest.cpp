// The browser's windows as the user meets them: Chinese menus, toolbar and
// page context menu, windows that open on the screen, and a page that closes
// its own window. In process, on the test's own display.
#include "browser/BrowserWindow.h"
#include "browser/BrowserApp.h"
#include "browser/BrowserPage.h"
#include "browser/LocalFiles.h"
#include "browserintegration/BrowserKeys.h"
#include "platform/ClassIds.h"
#include "platform/sqlite/SqliteRegistry.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <optional>

using namespace pandrel;

namespace {

// The engine runs on this thread: waits keep its events going all the time.
template <class F> bool waitUntil(F cond, int ms)
{
    return QTest::qWaitFor(cond, ms);
}

// Text a Chinese reader reads: at least one Han character, and no word of
// Latin letters left over (shortcut names such as "Ctrl+N" are not texts).
bool isChinese(const QString& text)
{
    bool han = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x4E00 && c <= 0x9FFF) han = true;
        // A letter after '&' is the access key, as in "(&F)", not a word.
        if (c < 0x80 && text.at(i).isLetter() && (i == 0 || text.at(i - 1) != QLatin1Char('&')))
            return false;
    }
    return han;
}

std::string show(const QStringList& texts)
{
    return texts.join(QStringLiteral(" | ")).toStdString();
}

void saveShot(const char* name)
{
    const QString dir = qEnvironmentVariable("PANDREL_TEST_SHOTS");
    if (dir.isEmpty()) return;
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') +
                                                         QLatin1String(name) + ".png");
}

class BrowserWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // As the program does before its engine starts.
        LocalFiles::registerScheme();
    }

    void SetUp() override
    {
        registry.emplace(hives.filePath(QStringLiteral("user.db")),
                         hives.filePath(QStringLiteral("machine.db")));
    }
    void TearDown() override
    {
        app.reset();
        registry.reset();
    }

    BrowserApp& browser()
    {
        if (!app) app = std::make_unique<BrowserApp>(&*registry, nullptr, PANDREL_APPDIR);
        return *app;
    }

    void addButton(const QString& id, const QString& text, const QString& menuText)
    {
        const QString key = BrowserKeys::extension(id);
        ASSERT_EQ(registry->createKey(RegRoot::LocalMachine, key), RegStatus::Ok);
        const std::pair<QString, QString> values[] = {
            {BrowserKeys::buttonText(), text},
            {BrowserKeys::menuText(), menuText},
            {BrowserKeys::clsid(), QLatin1String(clsid::ScriptButton)},
            {BrowserKeys::script(), QStringLiteral(PANDREL_APPDIR "/key1.htt")},
        };
        for (const auto& [name, value] : values) {
            RegValue v;
            v.text = value;
            ASSERT_EQ(registry->setValue(RegRoot::LocalMachine, key, name, v), RegStatus::Ok);
        }
    }

    // A shown window on this page, loaded and painted.
    BrowserWindow* openOn(const QString& html)
    {
        BrowserWindow* w = browser().openWindow(QString());
        QSignalSpy loaded(w->page(), &QWebEnginePage::loadFinished);
        w->page()->setHtml(html, QUrl(QStringLiteral("file:///pandrel-test/")));
        EXPECT_TRUE(loaded.wait(30000));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return w;
    }

    // Right-clicks the view at pos until the context menu is up, as the page
    // takes a moment to paint and to hit-test; the menu's entries.
    QStringList contextMenuAt(BrowserWindow* w, QPoint pos, const char* shot)
    {
        auto* view = w->findChild<QWebEngineView*>();
        QMenu* menu = nullptr;
        for (int attempt = 0; attempt < 15 && !menu; ++attempt) {
            QWidget* target = view->focusProxy() ? view->focusProxy() : view;
            QTest::mouseClick(target, Qt::RightButton, {}, pos);
            waitUntil(
                [&] {
                    for (QMenu* m : view->findChildren<QMenu*>())
                        if (m->isVisible()) menu = m;
                    return menu != nullptr;
                },
                2000);
        }
        QStringList texts;
        if (!menu) return texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->isVisible()) texts << a->text();
        saveShot(shot);
        menu->close();
        return texts;
    }

    QTemporaryDir hives;
    std::optional<SqliteRegistry> registry;
    std::unique_ptr<BrowserApp> app;
};

TEST_F(BrowserWindowTest, MenusAndToolbarSpeakChineseAndAnEmptyToolsMenuIsNotShown)
{
    BrowserWindow* w = browser().openWindow(QString());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));

    QStringList titles, entries;
    for (QAction* m : w->menuBar()->actions()) {
        if (!m->isVisible()) continue;
        titles << m->text();
        for (QAction* a : m->menu()->actions())
            if (!a->isSeparator()) entries << a->text();
    }
    EXPECT_EQ(titles, QStringList({"文件(&F)", "查看(&V)"})) << show(titles);
    for (const QString& t : entries)
        EXPECT_TRUE(isChinese(t)) << t.toStdString();

    QStringList buttons;
    auto* bar = w->findChild<QToolBar*>();
    ASSERT_TRUE(bar);
    for (QAction* a : bar->actions())
        if (!a->iconText().isEmpty() && !a->isSeparator()) buttons << a->iconText();
    EXPECT_EQ(buttons, QStringList({"后退", "前进", "刷新"})) << show(buttons);
    EXPECT_TRUE(isChinese(bar->windowTitle())) << bar->windowTitle().toStdString();
}

TEST_F(BrowserWindowTest, ToolsMenuListsTheRegisteredButtonsMenuTexts)
{
    addButton(QStringLiteral("{A1}"), QStringLiteral("填表"), QStringLiteral("选择填表"));
    BrowserWindow* w = browser().openWindow(QString());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QMenu* tools = nullptr;
    for (QAction* m : w->menuBar()->actions())
        if (m->text() == QStringLiteral("工具(&T)") && m->isVisible()) tools = m->menu();
    ASSERT_TRUE(tools) << "no Tools menu";
    QStringList entries;
    for (QAction* a : tools->actions())
        entries << a->text();
    EXPECT_EQ(entries, QStringList{"选择填表"});
    tools->popup(
        w->menuBar()->mapToGlobal(w->menuBar()->actionGeometry(tools->menuAction()).bottomLeft()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tools));
    saveShot("browser-tools-menu");
    tools->close();
}

TEST_F(BrowserWindowTest, PageContextMenuSpeaksTheEnginesChinese)
{
    BrowserWindow* w = openOn(QStringLiteral(
        "<html><body style='margin:0'><input id='box' value='abc' "
        "style='position:absolute;left:10px;top:10px;width:300px;height:30px'></body></html>"));
    // The engine's own words, from Qt's Chinese translation.
    const struct {
        const char* where;
        QPoint at;
        QStringList expected;
    } cases[] = {
        {"browser-context-menu-box", {60, 25}, {"撤销", "剪切", "复制", "粘贴", "全选"}},
        {"browser-context-menu-page",
         {400, 300},
         {"后退", "前进", "重新加载", "保存页面", "查看页面源代码"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const QStringList texts = contextMenuAt(w, c.at, c.where);
        ASSERT_FALSE(texts.isEmpty()) << "no context menu";
        for (const QString& e : c.expected)
            EXPECT_TRUE(texts.contains(e)) << e.toStdString() << " in " << show(texts);
        for (const QString& t : texts)
            EXPECT_TRUE(isChinese(t)) << t.toStdString();
    }
}

// The editor's "退  出": a program opens a window, sends it to a page and
// writes a document over that page; the document may close its window, which
// then goes, though the window has a page behind it.
TEST_F(BrowserWindowTest, APageClosesTheWindowItWasWrittenInto)
{
    BrowserWindow* w = browser().createWindow();
    QSignalSpy loaded(w->page(), &QWebEnginePage::loadFinished);
    w->show();
    ASSERT_TRUE(loaded.wait(30000)) << "about:blank";
    w->navigate(QStringLiteral(PANDREL_APPDIR "/blank.htt"));
    ASSERT_TRUE(waitUntil([&] { return w->page()->history()->count() == 2; }, 30000))
        << "history before the write: " << w->page()->history()->count();
    bool done = false;
    w->page()->runJavaScript(
        QStringLiteral("document.open();document.write(\"<a id='out' href='#' "
                       "onclick='window.close()'>out</a>\");document.close();"),
        [w, &done](const QVariant&) {
            w->documentWritten();
            done = true;
        });
    ASSERT_TRUE(waitUntil([&] { return done; }, 10000));

    QPointer<BrowserWindow> window(w);
    w->page()->runJavaScript(QStringLiteral("document.getElementById('out').click()"));
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }, 10000)) << "the window stayed open";
}

TEST(BrowserWindowPlacementTest, TheFrameLiesInsideTheArea)
{
    const QRect area(0, 0, 1920, 1050);
    const QMargins frame(4, 28, 4, 4);
    const struct {
        const char* name;
        QSize wanted;
        std::optional<QPoint> at;
        QRect expected;
    } cases[] = {
        {"first window, centred", {1000, 760}, std::nullopt, QRect(460, 157, 1000, 760)},
        {"cascaded below the last", {1000, 760}, QPoint(484, 157), QRect(488, 185, 1000, 760)},
        {"the user's case: off the screen, to the corner",
         {1000, 760},
         QPoint(920, 344),
         QRect(4, 28, 1000, 760)},
        {"larger than the screen", {2500, 1400}, std::nullopt, QRect(4, 28, 1912, 1018)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect inner = BrowserWindow::placement(c.wanted, frame, area, c.at);
        EXPECT_EQ(inner, c.expected);
        EXPECT_TRUE(area.contains(inner.marginsAdded(frame)));
    }
    const QRect offset(1920, 30, 1280, 994);
    const QRect inner = BrowserWindow::placement({1000, 760}, frame, offset, QPoint(3000, 600));
    EXPECT_TRUE(offset.contains(inner.marginsAdded(frame))) << "on a second screen";
}

// Windows opened one after another each lie wholly on the screen, whatever the
// window manager would have done.
TEST_F(BrowserWindowTest, NewWindowsOpenWhollyOnTheScreen)
{
    QList<QPointer<BrowserWindow>> windows;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        BrowserWindow* w = i % 2 ? browser().openWindow(QString()) : browser().createWindow();
        if (i % 2 == 0) w->show();
        windows << w;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // The manager frames the window a moment after it maps.
        waitUntil([&] { return w->frameGeometry() != w->geometry(); }, 5000);
        const QRect area = w->screen()->availableGeometry();
        EXPECT_TRUE(waitUntil([&] { return area.contains(w->frameGeometry()); }, 5000))
            << "frame " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
            << w->frameGeometry().width() << "x" << w->frameGeometry().height() << " on "
            << area.width() << "x" << area.height();
    }
    saveShot("browser-new-windows");
}

} // namespace
