#include "DeepIdx/Hintara/AFDlg.h"

#include "DeepIdx/Hintara/KestrupDlg.h"

#include <QApplication>

namespace pandrel {

AFDlg::AFDlg(const Services& services) : Component(services)
{
    // Without a widget application (a caller with no user interface) there is
    // no screen to show the tip on.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    KestrupDlg dlg(services.windows);
    dlg.exec();
}

} // namespace pandrel
