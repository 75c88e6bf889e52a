/*
 * Registers AFDlg under its class and program identifiers and pairs that registration with its
 * factory, so the runtime can create the tip dialog by name.
 */
#include "DeepIdx/Hintara/AFDlg.h"
#include "platform/ClassIds.h"
#include "platform/ComponentEntry.h"

namespace {
pandrel::ClassRegistration afDlgClass()
{
    return {QString::fromLatin1(pandrel::clsid::AFDlg), QString::fromLatin1(pandrel::progid::AFDlg),
            QStringLiteral("Pandrel tip dialog"), false};
}

const pandrel::entry::ComponentClass kClasses[] = {
    {&afDlgClass, &pandrel::entry::make<pandrel::AFDlg>}};
} // namespace

PANDREL_COMPONENT_ENTRIES(kClasses)
