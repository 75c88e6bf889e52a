#include "MainFrm/Kestrup/FrmKestrupMain.h"
#include "MainFrm/Kestrup/ResidentService.h"
#include "MainFrm/Kestrup/SingleInstance.h"
#include "browserintegration/HostManifests.h"
#include "platform/Paths.h"
#include "services/RealServices.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_endPipe[2] = {-1, -1};
bool g_endRequested = false;

void onEndRequest(int)
{
    // Only a write is safe here; the event loop does the rest.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_endPipe[1], &byte, 1);
}

// SIGTERM (the uninstaller before it deletes the store, or the session at
// logout) ends the program as its exit command does: the event loop returns,
// and the icon and the one-instance lock are released as main() ends. The exit
// command's "不能删除图标!" box is left out: nobody is there to answer it.
void endOnTerminate(QObject* owner)
{
    if (::pipe2(g_endPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_endPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[16];
        while (::read(g_endPipe[0], bytes, sizeof bytes) > 0) {
        }
        g_endRequested = true;
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onEndRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    app.setApplicationName(QStringLiteral("Kestrup"));
    endOnTerminate(&app);

    pandrel::SingleInstance instance(pandrel::Paths::userDir());
    if (!instance.acquire()) return 0;

    // Chromium and Firefox find the bridge through this user's host
    // manifests; written at every start, so a moved installation still works.
    pandrel::HostManifests::installForUser(pandrel::Paths::installDir(), QDir::homePath());

    std::unique_ptr<pandrel::RealServices> real = pandrel::makeRealServices();
    pandrel::FrmKestrupMain window(real->services(), pandrel::Paths::installDir(),
                                   pandrel::Paths::userDir());
    window.setStartedAtLogin(app.arguments().contains(QStringLiteral("--autostart")));
    // The autostart entry starts the program at each login; a session manager
    // that restored it as well would only start a second one, which ends.
    QObject::connect(&app, &QGuiApplication::saveStateRequest, &app, [](QSessionManager& manager) {
        manager.setRestartHint(QSessionManager::RestartNever);
    });
    window.Form_Load();
    // A request that came while first-run set-up showed its box ended that
    // box's loop only.
    if (g_endRequested) return 0;
    // The menus and commands for browsers that show them themselves: once
    // set-up has run, so the menus are those of a set-up program.
    pandrel::ResidentService service(window, real->services().browser,
                                     QDBusConnection::sessionBus());
    if (!service.start())
        qCWarning(pandrel::lcResident,
                  "the menus cannot be served on the session bus: browsers reach them only "
                  "through the typed triggers");
    window.show();
    return app.exec();
}
