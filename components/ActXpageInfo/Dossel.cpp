/*
 * Wraps the profile editor form as a control: a caller obtains IControl from queryInterface() and
 * then the widget from widget(), which builds it on the first request.
 */
#include "components/ActXpageInfo/Dossel.h"

#include "components/ActXpageInfo/DosselForm.h"
#include "platform/ClassIds.h"
#include "platform/LogOnce.h"

#include <QLabel>
#include <cstring>

namespace pandrel {

Q_LOGGING_CATEGORY(lcEditor, "pandrel.editor", QtInfoMsg)

Dossel::Dossel(const Services& services) : Component(services) {}

void* Dossel::queryInterface(const char* iid)
{
    // The cast matters because IControl is a second base class and its part of the object can lie
    // at another address than the object itself.
    if (iid && std::strcmp(iid, IID_IControl) == 0) return static_cast<IControl*>(this);
    return nullptr;
}

QWidget* Dossel::widget(QWidget* parent)
{
    // A later call returns the same widget and ignores its parent argument. The QPointer turns
    // null when the widget is destroyed, and the next call then builds a new one.
    if (m_widget) return m_widget;
    if (services().settings && services().messages) {
        m_widget = new DosselForm(*services().settings, *services().messages, parent);
    } else {
        // Without the settings store there is nothing to show or save; say so.
        PANDREL_LOG_ONCE(qCWarning(lcEditor, "no %s: the profile editor shows only a notice",
                                   services().settings ? "message boxes" : "settings store"));
        auto* notice = new QLabel(QStringLiteral("无法打开填表资料。"), parent);
        notice->setAlignment(Qt::AlignCenter);
        m_widget = notice;
    }
    return m_widget;
}

ClassRegistration Dossel::registration()
{
    return {QString::fromLatin1(clsid::Dossel), QString::fromLatin1(progid::Dossel),
            QStringLiteral("Dossel"), true};
}

} // namespace pandrel
