/*
 * Publishes the whole-form filler as this module's one component, through a table that pairs its
 * registration record with the function that makes it.
 */
#include "components/Plenvo/Fillin.h"
#include "platform/ClassIds.h"
#include "platform/ComponentEntry.h"

namespace {
pandrel::ClassRegistration fillinClass()
{
    return {QString::fromLatin1(pandrel::clsid::Fillin),
            QString::fromLatin1(pandrel::progid::Fillin),
            QStringLiteral("Pandrel whole-form filler"), false};
}

const pandrel::entry::ComponentClass kClasses[] = {
    {&fillinClass, &pandrel::entry::make<pandrel::Fillin>}};
} // namespace

PANDREL_COMPONENT_ENTRIES(kClasses)
