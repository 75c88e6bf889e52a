/*
 * Registers KeyTxt under its class and program identifiers and pairs that registration with its
 * factory, so the runtime can create the single-field filler by name.
 */
#include "DeepIdx/Tessik/KeyTxt.h"
#include "platform/ClassIds.h"
#include "platform/ComponentEntry.h"

namespace {
pandrel::ClassRegistration keyTxtClass()
{
    return {QString::fromLatin1(pandrel::clsid::KeyTxt),
            QString::fromLatin1(pandrel::progid::KeyTxt),
            QStringLiteral("Pandrel single-field filler"), false};
}

const pandrel::entry::ComponentClass kClasses[] = {
    {&keyTxtClass, &pandrel::entry::make<pandrel::KeyTxt>}};
} // namespace

PANDREL_COMPONENT_ENTRIES(kClasses)
