#include "components/ActXpageInfo/Dossel.h"

#include "components/ActXpageInfo/DosselForm.h"
#include "platform/ClassIds.h"

#include <QLabel>
#include <cstring>

namespace pandrel {

Dossel::Dossel(const Services& services) : Component(services) {}

void* Dossel::queryInterface(const char* iid)
{
    if (iid && std::strcmp(iid, IID_IControl) == 0) return static_cast<IControl*>(this);
    return nullptr;
}

QWidget* Dossel::widget(QWidget* parent)
{
    if (m_widget) return m_widget;
    if (services().settings && services().messages) {
        m_widget = new DosselForm(*services().settings, *services().messages, parent);
    } else {
        // A host without a settings store gets an inert area rather than a crash.
        m_widget = new QLabel(parent);
    }
    return m_widget;
}

ClassRegistration Dossel::registration()
{
    return {QString::fromLatin1(clsid::Dossel), QStringLiteral("ActXpageInfo.Dossel"),
            QStringLiteral("Dossel"), true};
}

} // namespace pandrel
