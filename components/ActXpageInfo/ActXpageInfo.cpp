// The library's entry points: object creation and self-registration.
#include "components/ActXpageInfo/Dossel.h"

#include <QString>

using pandrel::Dossel;

PANDREL_EXPORT pandrel::Component* PandrelCreateObject(const char* clsid,
                                                       const pandrel::Services* services)
{
    if (!clsid || !services) return nullptr;
    if (QString::fromUtf8(clsid).compare(Dossel::registration().clsid, Qt::CaseInsensitive) != 0)
        return nullptr;
    return new Dossel(*services);
}

PANDREL_EXPORT int PandrelRegisterServer(const pandrel::RegistrationContext* context)
{
    return context ? pandrel::registerClass(*context, Dossel::registration()) : 1;
}

PANDREL_EXPORT int PandrelUnregisterServer(const pandrel::RegistrationContext* context)
{
    return context ? pandrel::unregisterClass(*context, Dossel::registration()) : 1;
}
