#include "components/Plenvo/Fillin.h"
#include "platform/ClassIds.h"
#include "platform/ComponentRuntime.h"

namespace {
pandrel::ClassRegistration fillinClass()
{
    return {QString::fromLatin1(pandrel::clsid::Fillin), QStringLiteral("Plenvo.Fillin"),
            QStringLiteral("Pandrel whole-form filler"), false};
}
} // namespace

PANDREL_EXPORT pandrel::Component* PandrelCreateObject(const char* clsid,
                                                       const pandrel::Services* services)
{
    if (!clsid || !services) return nullptr;
    if (QString::fromLatin1(clsid).compare(QLatin1String(pandrel::clsid::Fillin),
                                           Qt::CaseInsensitive) != 0)
        return nullptr;
    return new pandrel::Fillin(*services);
}

PANDREL_EXPORT int PandrelRegisterServer(const pandrel::RegistrationContext* context)
{
    return context ? pandrel::registerClass(*context, fillinClass()) : 1;
}

PANDREL_EXPORT int PandrelUnregisterServer(const pandrel::RegistrationContext* context)
{
    return context ? pandrel::unregisterClass(*context, fillinClass()) : 1;
}
