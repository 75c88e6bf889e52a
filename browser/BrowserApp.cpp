/*
 * Owns what the browser's windows share: the web profile, the local scheme handler, the script
 * page runner and the resident menus. The constructor prepares the engine before it creates the
 * profile, since logging flags and language must be set by the time the engine starts. Windows are
 * made in makeWindow, which lists them under a serial number and drops them again when they are
 * destroyed; losing the last one emits lastWindowClosed. A script page chosen in a window either
 * shows a resident menu or is run as a script.
 */
#include "browser/BrowserApp.h"

#include "browser/BrowserWindow.h"
#include "browser/LocalFiles.h"
#include "browser/LocalSchemeHandler.h"
#include "browser/ResidentMenu.h"
#include "browser/ScriptPageRunner.h"
#include "browserintegration/ScriptPage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace pandrel {

Q_LOGGING_CATEGORY(lcBrowser, "pandrel.browser", QtInfoMsg)

namespace {

// Chromium's own switches that say how much it writes to the terminal.
bool engineLoggingChosen(const QByteArray& flags)
{
    // One matching switch is enough to leave all the flags alone: "--v=1" counts as a choice,
    // while "--disable-gpu" does not.
    for (const QByteArray& flag : flags.split(' '))
        if (flag.startsWith("--log-level") || flag == "--enable-logging" ||
            flag.startsWith("--enable-logging=") || flag == "--disable-logging" ||
            flag.startsWith("--v=") || flag.startsWith("--vmodule"))
            return true;
    return false;
}

// Works through process-wide logging rules and an environment variable, which the engine reads
// when it starts; later changes would come too late. The two settings are judged separately, so
// choosing Qt logging rules does not bring back Chromium's output.
void keepEngineQuiet()
{
    // The engine's context dump and Chromium's errors and IPC notes mean
    // nothing to a user; whoever wants them sets the rules or flags.
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES") &&
        !qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext*=false"));
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").trimmed();
    if (!engineLoggingChosen(flags)) {
        // Flags already set are kept in front: "--disable-gpu" becomes "--disable-gpu
        // --disable-logging --log-level=3".
        flags += flags.isEmpty() ? "" : " ";
        flags += "--disable-logging --log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

void speakChinese()
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // The engine takes its language from the default locale when it starts.
    QLocale::setDefault(chinese);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalog : {"qtbase", "qtwebengine"}) {
        // The application owns an installed translator, as it has to live as long as it is in use.
        // Each catalog is tried on its own, so a missing one does not hold back the other.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(chinese, QLatin1String(catalog), QStringLiteral("_"), dir)) {
            QCoreApplication::installTranslator(translator);
        } else {
            qCWarning(lcBrowser, "no Chinese %s translation in %s; the engine's menus stay English",
                      catalog, qPrintable(dir));
            delete translator;
        }
    }
}

} // namespace

void BrowserApp::prepareEngine()
{
    static bool prepared = false;
    // Without an application object the flag stays unset, so a later call can still do the work.
    // Once done it is not repeated, which keeps a second BrowserApp from installing the
    // translators again.
    if (prepared || !QCoreApplication::instance()) return;
    prepared = true;
    keepEngineQuiet();
    speakChinese();
}

BrowserApp::BrowserApp(IRegistry* registry, IComponentRuntime* runtime, QString installDir,
                       QObject* parent)
    : QObject(parent), m_registry(registry), m_runtime(runtime), m_installDir(std::move(installDir))
{
    prepareEngine();
    m_profile = new QWebEngineProfile(QStringLiteral("pandrel-browser"), this);
    // Pages that offer Simplified and Traditional Chinese show the first.
    m_profile->setHttpAcceptLanguage(QStringLiteral("zh-CN,zh"));
    m_scheme = new LocalSchemeHandler(this);
    m_profile->installUrlSchemeHandler(LocalFiles::scheme(), m_scheme);
    // Local pages may link to each other and to the pictures beside them.
    m_profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    m_scripts = new ScriptPageRunner(m_registry, m_runtime, m_installDir, this);
    m_menus = new ResidentMenu(m_installDir, this);
}

BrowserApp::~BrowserApp()
{
    // Pages must go before the profile they use.
    const QList<Open> windows = std::exchange(m_windows, {});
    for (const Open& o : windows)
        delete o.window;
}

BrowserWindow* BrowserApp::makeWindow()
{
    auto* w = new BrowserWindow(*this, m_nextSerial++);
    // When destroyed is emitted the BrowserWindow part of the object is already gone. The plain
    // QObject address is therefore kept for comparison and is not dereferenced.
    QObject* key = w;
    m_windows.append({key, w->serial(), w});
    // The window is already in the list here, but it has not been given an address or shown yet.
    emit windowOpened();
    connect(w, &QObject::destroyed, this, [this, key] {
        const auto removed = m_windows.removeIf([key](const Open& o) { return o.key == key; });
        // The count is zero when the destructor has taken the list away, and then there is no
        // signal.
        if (removed && m_windows.isEmpty()) emit lastWindowClosed();
    });
    return w;
}

BrowserWindow* BrowserApp::createWindow()
{
    // Unlike openWindow, this leaves the window hidden; showing it is up to the caller.
    BrowserWindow* w = makeWindow();
    // The document of a new browser exists before anything is loaded.
    w->navigate(QStringLiteral("about:blank"));
    // The window handle exists before the window is shown.
    w->winId();
    return w;
}

BrowserWindow* BrowserApp::openWindow(const QString& address)
{
    BrowserWindow* w = makeWindow();
    w->navigate(address.isEmpty() ? QStringLiteral("about:blank") : address);
    w->show();
    return w;
}

QList<BrowserWindow*> BrowserApp::windows() const
{
    QList<BrowserWindow*> list;
    for (const Open& o : m_windows)
        list.append(o.window);
    return list;
}

BrowserWindow* BrowserApp::window(uint serial) const
{
    for (const Open& o : m_windows)
        if (o.serial == serial) return o.window;
    return nullptr;
}

// Answers without running or showing anything. It is true only for a page that is not refused and
// whose ProgIDs stand for the profile menu; other resident menus give false.
bool BrowserApp::showsProfileMenu(const QString& path) const
{
    if (!ResidentMenu::wanted()) return false;
    const ScriptPage page = ScriptPage::read(m_registry, path, m_installDir);
    return page.refusal() == ScriptPage::Refusal::None &&
           ResidentMenu::kindOf(page.progIds()) == ResidentMenu::Kind::Profiles;
}

bool BrowserApp::runScriptPage(const QString& path, BrowserWindow* from, const QPoint& at)
{
    // A menu needs a window to belong to, so a call without one goes straight to the script
    // runner.
    if (from && ResidentMenu::wanted()) {
        const ScriptPage page = ScriptPage::read(m_registry, path, m_installDir);
        // A refused page counts as no menu and falls through to the script runner below.
        const ResidentMenu::Kind kind = page.refusal() == ScriptPage::Refusal::None
                                            ? ResidentMenu::kindOf(page.progIds())
                                            : ResidentMenu::Kind::None;
        if (kind != ResidentMenu::Kind::None) {
            // The menu takes the place of the script: the page's objects are not created on this
            // path. The serial tells the menu which window the choice is for.
            m_menus->show(kind, from->serial(), from, at);
            return true;
        }
    }
    return m_scripts->run(path);
}

} // namespace pandrel
