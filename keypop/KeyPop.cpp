// One source, built once per trigger class: the build names the class, its
// identifiers and its token.
#include "keypop/KeyPopSender.h"
#include "platform/ClassIds.h"
#include "platform/Component.h"
#include "platform/ComponentRuntime.h"

#if !defined(PANDREL_KEYPOP_CLASS) || !defined(PANDREL_KEYPOP_PROGID) ||                           \
    !defined(PANDREL_KEYPOP_TOKEN)
#error "Build with PANDREL_KEYPOP_CLASS, PANDREL_KEYPOP_PROGID and PANDREL_KEYPOP_TOKEN"
#endif

namespace pandrel {
namespace {

// Creating does nothing; dropping the last reference wakes the resident
// program and asks it for this class's menu.
class PANDREL_KEYPOP_CLASS final : public Component {
public:
    using Component::Component;

protected:
    void finalRelease() override
    {
        KeyPopSender(services()).send(QStringLiteral(PANDREL_KEYPOP_TOKEN));
    }
};

ClassRegistration registration()
{
    ClassRegistration cls;
    cls.clsid = QString::fromLatin1(clsid::PANDREL_KEYPOP_CLASS);
    cls.progId = QStringLiteral(PANDREL_KEYPOP_PROGID);
    cls.description = QStringLiteral("Pandrel trigger ") + cls.progId;
    return cls;
}

} // namespace
} // namespace pandrel

PANDREL_EXPORT pandrel::Component* PandrelCreateObject(const char* clsid,
                                                       const pandrel::Services* services)
{
    if (!clsid || !services) return nullptr;
    if (QString::fromLatin1(clsid).compare(
            QString::fromLatin1(pandrel::clsid::PANDREL_KEYPOP_CLASS), Qt::CaseInsensitive) != 0)
        return nullptr;
    return new pandrel::PANDREL_KEYPOP_CLASS(*services);
}

PANDREL_EXPORT int PandrelRegisterServer(const pandrel::RegistrationContext* context)
{
    return context ? pandrel::registerClass(*context, pandrel::registration()) : 1;
}

PANDREL_EXPORT int PandrelUnregisterServer(const pandrel::RegistrationContext* context)
{
    return context ? pandrel::unregisterClass(*context, pandrel::registration()) : 1;
}
