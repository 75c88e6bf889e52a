#include "bridge/BridgeMain.h"

#include "bridge/BridgeService.h"
#include "bridge/ExtensionPort.h"
#include "bridge/TriggerRunner.h"
#include "browserintegration/HostManifests.h"
#include "platform/Paths.h"
#include "services/RealServices.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcBridge)

namespace pandrel {
namespace {

struct Pipe {
    int in = -1;
    int out = -1;
};

// The pipe moves to descriptors of our own that no child inherits: a
// resident program started from here must not hold the browser's pipe open,
// and nothing a library prints may land in the stream.
Pipe takePipe()
{
    Pipe p;
    p.in = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    p.out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return p;
}

} // namespace

int BridgeMain::run(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--host-manifests") == 0)
        return HostManifests::write(QString::fromLocal8Bit(argv[2]),
                                    QString::fromLocal8Bit(argv[3]),
                                    QString::fromLocal8Bit(argv[4]))
                   ? 0
                   : 1;

    const Pipe pipe = takePipe();
    if (pipe.in < 0 || pipe.out < 0) return 1;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pandrel-bridge"));

    // The trigger objects a chosen entry creates work with the same services
    // as every other program; none of them drives a browser.
    const std::unique_ptr<RealServices> real = makeRealServices(nullptr);
    const Services& services = real->services();
    ExtensionPort port(pipe.in, pipe.out);
    TriggerRunner triggers(services.registry, services.runtime, services.settings,
                           Paths::installDir());
    // The browser that started us owns the windows we serve.
    BridgeService service(QDBusConnection::sessionBus(), port, triggers, services.windows,
                          std::int64_t(::getppid()));
    QObject::connect(&port, &ExtensionPort::received, &service, &BridgeService::received);
    QObject::connect(&port, &ExtensionPort::closed, &app, [&] {
        service.portClosed();
        QCoreApplication::quit();
    });
    if (!service.start()) qCWarning(lcBridge, "no session bus: Pandrel cannot reach this browser");
    return app.exec();
}

} // namespace pandrel
