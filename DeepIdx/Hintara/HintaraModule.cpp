#include "DeepIdx/Hintara/AFDlg.h"
#include "platform/ClassIds.h"
#include "platform/ComponentRuntime.h"

namespace {
pandrel::ClassRegistration afDlgClass()
{
    return {QString::fromLatin1(pandrel::clsid::AFDlg), QStringLiteral("Hintara.AFDlg"),
            QStringLiteral("Pandrel tip dialog"), false};
}
} // namespace

PANDREL_EXPORT pandrel::Component* PandrelCreateObject(const char* clsid,
                                                       const pandrel::Services* services)
{
    if (!clsid || !services) return nullptr;
    if (QString::fromLatin1(clsid).compare(QLatin1String(pandrel::clsid::AFDlg),
                                           Qt::CaseInsensitive) != 0)
        return nullptr;
    return new pandrel::AFDlg(*services);
}

PANDREL_EXPORT int PandrelRegisterServer(const pandrel::RegistrationContext* context)
{
    return context ? pandrel::registerClass(*context, afDlgClass()) : 1;
}

PANDREL_EXPORT int PandrelUnregisterServer(const pandrel::RegistrationContext* context)
{
    return context ? pandrel::unregisterClass(*context, afDlgClass()) : 1;
}
