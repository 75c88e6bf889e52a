/*
 * Hands the host one Glintel widget per control, built at the first request.
 */
#include "sendIEtxt/GlintelControl.h"

#include "platform/ClassIds.h"
#include "sendIEtxt/Glintel.h"

#include <cstring>

namespace pandrel {

void* GlintelControl::queryInterface(const char* iid)
{
    if (iid && std::strcmp(iid, IID_IControl) == 0) return static_cast<IControl*>(this);
    return nullptr;
}

QWidget* GlintelControl::widget(QWidget* parent)
{
    // The QPointer clears when a parent deletes the widget, so the next call builds anew; while it
    // lives, parent is ignored.
    if (!m_widget) {
        m_widget = new Glintel(parent);
        m_widget->InitProperties();
    }
    return m_widget;
}

ClassRegistration GlintelControl::registration()
{
    return {QString::fromLatin1(clsid::Glintel), QString::fromLatin1(progid::Glintel),
            QStringLiteral("Glintel image button"), true};
}

} // namespace pandrel
