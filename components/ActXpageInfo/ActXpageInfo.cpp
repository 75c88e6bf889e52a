// The library's entry points: object creation and self-registration.
#include "components/ActXpageInfo/Dossel.h"
#include "platform/ComponentEntry.h"

namespace {
const pandrel::entry::ComponentClass kClasses[] = {
    {&pandrel::Dossel::registration, &pandrel::entry::make<pandrel::Dossel>}};
} // namespace

PANDREL_COMPONENT_ENTRIES(kClasses)
