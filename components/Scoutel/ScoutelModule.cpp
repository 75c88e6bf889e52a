#include "components/Scoutel/FindIE.h"
#include "platform/ClassIds.h"
#include "platform/ComponentRuntime.h"

namespace {
pandrel::ClassRegistration findIEClass()
{
    return {QString::fromLatin1(pandrel::clsid::FindIE), QStringLiteral("Scoutel.FindIE"),
            QStringLiteral("Pandrel browser window locator"), false};
}
} // namespace

PANDREL_EXPORT pandrel::Component* PandrelCreateObject(const char* clsid,
                                                       const pandrel::Services* services)
{
    if (!clsid || !services) return nullptr;
    if (QString::fromLatin1(clsid).compare(QLatin1String(pandrel::clsid::FindIE),
                                           Qt::CaseInsensitive) != 0)
        return nullptr;
    return new pandrel::FindIE(*services);
}

PANDREL_EXPORT int PandrelRegisterServer(const pandrel::RegistrationContext* context)
{
    return context ? pandrel::registerClass(*context, findIEClass()) : 1;
}

PANDREL_EXPORT int PandrelUnregisterServer(const pandrel::RegistrationContext* context)
{
    return context ? pandrel::unregisterClass(*context, findIEClass()) : 1;
}
