#include "DeepIdx/Hintara/AFDlg.h"

#include "DeepIdx/Hintara/KestrupDlg.h"
#include "platform/LogOnce.h"

#include <QApplication>

namespace pandrel {

Q_LOGGING_CATEGORY(lcTip, "pandrel.tip", QtInfoMsg)

AFDlg::AFDlg(const Services& services) : Component(services)
{
    // Without a widget application (a caller with no user interface) there is
    // no screen to show the tip on.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        PANDREL_LOG_ONCE(qCInfo(lcTip, "no widget application: the tip is not shown"));
        return;
    }
    KestrupDlg dlg(services.windows);
    dlg.exec();
}

} // namespace pandrel
