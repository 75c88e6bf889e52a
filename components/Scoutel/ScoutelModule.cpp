/*
 * Registers the browser window locator as this module's one component, handing the entry macro a
 * table that pairs its class record with its maker.
 */
#include "components/Scoutel/FindIE.h"
#include "platform/ClassIds.h"
#include "platform/ComponentEntry.h"

namespace {
pandrel::ClassRegistration findIEClass()
{
    return {QString::fromLatin1(pandrel::clsid::FindIE),
            QString::fromLatin1(pandrel::progid::FindIE),
            QStringLiteral("Pandrel browser window locator"), false};
}

const pandrel::entry::ComponentClass kClasses[] = {
    {&findIEClass, &pandrel::entry::make<pandrel::FindIE>}};
} // namespace

PANDREL_COMPONENT_ENTRIES(kClasses)
