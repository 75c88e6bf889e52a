#include "MainFrm/Kestrup/FrmKestrupMain.h"
#include "MainFrm/Kestrup/SingleInstance.h"
#include "bridge/HostManifests.h"
#include "platform/Paths.h"
#include "services/RealServices.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    app.setApplicationName(QStringLiteral("Kestrup"));

    pandrel::SingleInstance instance(pandrel::Paths::userDir());
    if (!instance.acquire()) return 0;

    // Chromium and Firefox find the bridge through this user's host
    // manifests; written at every start, so a moved installation still works.
    pandrel::HostManifests::installForUser(pandrel::Paths::installDir(), QDir::homePath());

    std::unique_ptr<pandrel::RealServices> real = pandrel::makeRealServices();
    pandrel::FrmKestrupMain window(real->services(), pandrel::Paths::installDir(),
                                   pandrel::Paths::userDir());
    window.Form_Load();
    window.show();
    return app.exec();
}
