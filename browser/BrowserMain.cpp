#include "browser/BrowserMain.h"

#include "browser/BrowserApp.h"
#include "browser/BrowserService.h"
#include "browser/LocalFiles.h"
#include "browserintegration/BrowserVersion.h"
#include "browserproxy.h"
#include "components/browseraccess/BrowserInterface.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/sqlite/SqliteRegistry.h"
#include "services/RealServices.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QTimer>
#include <cstring>

namespace pandrel {
namespace {

// Hands the address to the browser that already runs.
bool askRunningBrowser(QDBusConnection& bus, const QString& address)
{
    BrowserProxy running(BrowserInterface::kService, BrowserInterface::kObjectPath, bus);
    running.setTimeout(30000);
    QDBusPendingReply<uint> reply = running.OpenWindow(address);
    reply.waitForFinished();
    if (reply.isError()) {
        qCWarning(lcBrowser, "the running browser did not answer: %s",
                  qPrintable(reply.error().message()));
        return false;
    }
    return true;
}

QString absoluteAddress(const QString& address)
{
    // A relative file name means a file here, or one of the shipped pages,
    // not a web site.
    if (address.isEmpty() || address.startsWith(QLatin1Char('/')) ||
        address.contains(QLatin1Char(':')))
        return address;
    if (QFileInfo::exists(address)) return QFileInfo(address).absoluteFilePath();
    const QString shipped = Paths::installDir() + QLatin1Char('/') + address;
    if (QFileInfo(shipped).isFile()) return shipped;
    return address;
}

// A browser started for automation ends a while after its last window, so a
// caller that comes back soon finds it still running.
constexpr int kIdleQuitMs = 60000;

} // namespace

int BrowserMain::registerBrowser()
{
    SqliteRegistry registry(Paths::userHiveFile(), Paths::machineHiveFile());
    if (!BrowserVersion::record(registry)) {
        qCWarning(lcBrowser, "cannot write the browser version into the machine hive");
        return 1;
    }
    return 0;
}

int BrowserMain::run(int argc, char** argv)
{
    // The installation step needs no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--register") == 0) return registerBrowser();

    LocalFiles::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pandrel-browser"));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Pandrel's web browser"));
    parser.addHelpOption();
    QCommandLineOption service(QStringLiteral("service"),
                               QStringLiteral("Serve automation; open no window."));
    QCommandLineOption reg(QStringLiteral("register"),
                           QStringLiteral("Record the browser version in the machine hive."));
    parser.addOption(service);
    parser.addOption(reg);
    parser.addPositionalArgument(QStringLiteral("address"), QStringLiteral("Address or file."));
    parser.process(app);
    const bool serviceMode = parser.isSet(service);
    const QString address =
        absoluteAddress(parser.positionalArguments().value(0, QStringLiteral("about:blank")));

    // One browser per user: a second start hands its address over and ends.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()->isServiceRegistered(BrowserInterface::kService))
        return serviceMode || askRunningBrowser(bus, address) ? 0 : 1;

    // The objects script pages create (the trigger objects) and the hosted
    // controls work with the same services as every other program, except the
    // browser client: a call from here to this browser would wait on itself.
    const std::unique_ptr<RealServices> real = makeRealServices(nullptr);
    const Services& services = real->services();
    BrowserApp browser(services.registry, services.runtime, Paths::installDir());
    BrowserService automation(browser, bus);
    if (bus.isConnected()) {
        if (!automation.start()) {
            // Another browser took the name meanwhile.
            return serviceMode || askRunningBrowser(bus, address) ? 0 : 1;
        }
        // Without its bus the service has nobody left to serve.
        if (serviceMode)
            bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                        QStringLiteral("org.freedesktop.DBus.Local"),
                        QStringLiteral("Disconnected"), &app, SLOT(quit()));
    } else {
        qCWarning(lcBrowser, "no session bus; automation is not available");
        if (serviceMode) return 1;
    }

    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(kIdleQuitMs);
    QObject::connect(&idle, &QTimer::timeout, &app, &QApplication::quit);
    QObject::connect(&browser, &BrowserApp::windowOpened, &idle, &QTimer::stop);
    if (serviceMode) {
        QObject::connect(&browser, &BrowserApp::lastWindowClosed, &idle,
                         qOverload<>(&QTimer::start));
        idle.start();
    } else {
        QObject::connect(&browser, &BrowserApp::lastWindowClosed, &app, &QApplication::quit);
        browser.openWindow(address);
    }
    return app.exec();
}

} // namespace pandrel
