// One source, built once per trigger class: the build names the class and
// its token, whose identifiers and text live with the others of their kind.
#include "common/TriggerProtocol.h"
#include "keypop/KeyPopSender.h"
#include "platform/ClassIds.h"
#include "platform/Component.h"
#include "platform/ComponentEntry.h"

#if !defined(PANDREL_KEYPOP_CLASS) || !defined(PANDREL_KEYPOP_TOKEN)
#error "Build with PANDREL_KEYPOP_CLASS and PANDREL_KEYPOP_TOKEN"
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
        KeyPopSender(services()).send(QLatin1String(trigger::PANDREL_KEYPOP_TOKEN));
    }
};

ClassRegistration registration()
{
    ClassRegistration cls;
    cls.clsid = QString::fromLatin1(clsid::PANDREL_KEYPOP_CLASS);
    cls.progId = QString::fromLatin1(progid::PANDREL_KEYPOP_CLASS);
    cls.description = QStringLiteral("Pandrel trigger ") + cls.progId;
    return cls;
}

const entry::ComponentClass kClasses[] = {{&registration, &entry::make<PANDREL_KEYPOP_CLASS>}};

} // namespace
} // namespace pandrel

PANDREL_COMPONENT_ENTRIES(pandrel::kClasses)
