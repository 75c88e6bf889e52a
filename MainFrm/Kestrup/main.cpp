#include "MainFrm/Kestrup/FrmKestrupMain.h"
#include "MainFrm/Kestrup/SingleInstance.h"
#include "platform/Paths.h"
#include "services/RealServices.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    app.setApplicationName(QStringLiteral("Kestrup"));

    pandrel::SingleInstance instance(pandrel::Paths::userDir());
    if (!instance.acquire()) return 0;

    std::unique_ptr<pandrel::RealServices> real = pandrel::makeRealServices();
    pandrel::FrmKestrupMain window(real->services(), pandrel::Paths::installDir(),
                                   pandrel::Paths::userDir());
    window.Form_Load();
    window.show();
    return app.exec();
}
