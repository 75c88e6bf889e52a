/*
 * Lists GlintelControl's registration and factory in the table the component entry macro takes.
 */
#include "platform/ComponentEntry.h"
#include "sendIEtxt/GlintelControl.h"

namespace {
const pandrel::entry::ComponentClass kClasses[] = {
    {&pandrel::GlintelControl::registration, &pandrel::entry::make<pandrel::GlintelControl>}};
} // namespace

PANDREL_COMPONENT_ENTRIES(kClasses)
