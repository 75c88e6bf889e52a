/*
 * Connects the uninstaller's window to the steps that do the removal, which wait as callbacks
 * until the user confirms there.
 */
#include "MainFrm/Rombect/RemovalStep.h"
#include "MainFrm/Rombect/ResidentEnd.h"
#include "MainFrm/Rombect/Unfrm.h"
#include "MainFrm/Rombect/UserAutostart.h"
#include "MainFrm/Rombect/UserFiles.h"
#include "browserintegration/HostManifests.h"
#include "platform/Paths.h"
#include "services/RealServices.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rombect"));
    // Declared first, so destroyed last: the form and the removal step use pointers to services
    // this object owns.
    const std::unique_ptr<pandrel::RealServices> real = pandrel::makeRealServices();
    const pandrel::Services& services = real->services();
    pandrel::RemovalStep removal(services.shell, services.messages, pandrel::Paths::installDir());
    pandrel::Unfrm form(services, [&removal] { removal.run(); });
    form.setBrowserHostRemoval([] { pandrel::HostManifests::removeForUser(QDir::homePath()); });
    form.setResidentEnd([] { pandrel::ResidentEnd(pandrel::Paths::residentLockFile()).run(); });
    // The autostart entry is tried even when some user file could not be removed.
    form.setUserFileRemoval([] {
        pandrel::UserFiles::remove(pandrel::UserFiles::ofThisUser());
        pandrel::UserAutostart::remove();
    });
    form.show();
    return app.exec();
}
