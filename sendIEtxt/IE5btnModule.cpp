#include "platform/ClassIds.h"
#include "platform/Component.h"
#include "platform/ComponentRuntime.h"
#include "sendIEtxt/GlintelControl.h"

#include <QString>

PANDREL_EXPORT pandrel::Component* PandrelCreateObject(const char* clsid,
                                                       const pandrel::Services* services)
{
    if (!clsid || QString::fromLatin1(clsid).compare(QLatin1String(pandrel::clsid::Glintel),
                                                     Qt::CaseInsensitive) != 0)
        return nullptr;
    return new pandrel::GlintelControl(services ? *services : pandrel::Services{});
}

PANDREL_EXPORT int PandrelRegisterServer(const pandrel::RegistrationContext* context)
{
    return context ? pandrel::registerClass(*context, pandrel::GlintelControl::registration()) : 1;
}

PANDREL_EXPORT int PandrelUnregisterServer(const pandrel::RegistrationContext* context)
{
    return context ? pandrel::unregisterClass(*context, pandrel::GlintelControl::registration())
                   : 1;
}
