#include "DeepIdx/Tessik/KeyTxt.h"
#include "platform/ClassIds.h"
#include "platform/ComponentRuntime.h"

namespace {
pandrel::ClassRegistration keyTxtClass()
{
    return {QString::fromLatin1(pandrel::clsid::KeyTxt), QStringLiteral("Tessik.KeyTxt"),
            QStringLiteral("Pandrel single-field filler"), false};
}
} // namespace

PANDREL_EXPORT pandrel::Component* PandrelCreateObject(const char* clsid,
                                                       const pandrel::Services* services)
{
    if (!clsid || !services) return nullptr;
    if (QString::fromLatin1(clsid).compare(QLatin1String(pandrel::clsid::KeyTxt),
                                           Qt::CaseInsensitive) != 0)
        return nullptr;
    return new pandrel::KeyTxt(*services);
}

PANDREL_EXPORT int PandrelRegisterServer(const pandrel::RegistrationContext* context)
{
    return context ? pandrel::registerClass(*context, keyTxtClass()) : 1;
}

PANDREL_EXPORT int PandrelUnregisterServer(const pandrel::RegistrationContext* context)
{
    return context ? pandrel::unregisterClass(*context, keyTxtClass()) : 1;
}
