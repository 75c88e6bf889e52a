/*
 * Fills the focused element of the current browser page with one profile value and teaches the
 * element's name to that field. TagBack checks its arguments, finds the page through the FindIE
 * component, reads the value from the settings store, and then takes one of two paths:
 * focusedBox() under enhanced recognition, or the plain active element. On both, a text input is
 * filled and its name goes to TagMod, while another kind of element brings up the tip dialog
 * instead.
 */
#include "DeepIdx/Tessik/KeyTxt.h"

#include "DeepIdx/Tessik/TagMod.h"
#include "common/FillRules.h"
#include "common/StoreLayout.h"
#include "components/IFindIE.h"
#include "platform/ClassIds.h"
#include "platform/ComponentRuntime.h"
#include "platform/LogOnce.h"

#include <cstring>

#ifndef PANDREL_CHECK_WORD
#error "PANDREL_CHECK_WORD must be defined by the build"
#endif

namespace pandrel {

KeyTxt::KeyTxt(const Services& services) : Component(services) {}

void* KeyTxt::queryInterface(const char* iid)
{
    // The cast matters: with two base classes the IKeyTxt part may lie at another address than the
    // object, and a void pointer carries no type to correct that later.
    if (iid && std::strcmp(iid, IID_IKeyTxt) == 0) return static_cast<IKeyTxt*>(this);
    return nullptr;
}

// Drops ASCII and full-width spaces. TagBack uses the result only to see whether a name is blank;
// the name it learns keeps its spaces.
QString KeyTxt::StripBlank(const QString& text)
{
    QString out = text;
    out.remove(QChar(u' '));
    out.remove(QChar(u'\u3000'));
    return out;
}

bool KeyTxt::isTextType(const QString& type)
{
    return FillRules::isTextType(type);
}

void KeyTxt::TagBack(const short& index, const QString& trytxt)
{
    if (trytxt != QLatin1String(PANDREL_CHECK_WORD)) return;
    // Field numbers run from 1 to 22; any other number names no value and no list.
    if (index < 1 || index > StoreLayout::kFieldCount) return;
    IComponentRuntime* runtime = services().runtime;
    if (!runtime) {
        PANDREL_LOG_ONCE(qCWarning(lcFieldFill,
                                   "no component runtime: the single-field filler cannot find "
                                   "the browser and fills nothing"));
        return;
    }

    ComPtr<> finder = runtime->createByProgId(QLatin1String(progid::FindIE));
    IFindIE* findIE = finder.as<IFindIE>(IID_IFindIE);
    if (!findIE || !findIE->IEexist() || !findIE->IEnow()) return;

    std::unique_ptr<IDocument> doc = findIE->IEnow()->document();
    std::unique_ptr<IElement> el = doc ? doc->activeElement() : nullptr;
    if (!el) return;

    // Stays empty without a settings store, and the box is then set to that empty text.
    QString v;
    if (ISettingsStore* store = services().settings) {
        const short n = FillRules::profileNumber(StoreLayout::flagText(*store)).value_or(0);
        v = StoreLayout::fieldValue(*store, n, index);
    } else {
        PANDREL_LOG_ONCE(qCWarning(lcFieldFill,
                                   "no settings store: the single-field filler has no profile "
                                   "values and learns no names"));
    }

    // Enhanced recognition reaches the focused box inside frames and shadow
    // roots too, and teaches a box without a name by its id.
    const bool enhanced = services().settings && StoreLayout::recognition(*services().settings) ==
                                                     StoreLayout::Recognition::Enhanced;
    // An empty result from focusedBox() is not an error: control falls through to the plain path
    // below, which works on the active element.
    if (std::optional<FocusedBox> box = enhanced ? doc->focusedBox() : std::nullopt) {
        ComPtr<> tip;
        if (box->tagName == QLatin1String("INPUT") && isTextType(box->type.toUpper())) {
            doc->setBoxValues({{box->box, v}});
            // The name is preferred and the id stands in when it is empty. Lower case makes
            // "UserName" and "username" one learned name.
            const QString name = (box->name.isEmpty() ? box->id : box->name).toLower();
            if (!StripBlank(name).isEmpty()) {
                TagMod tags(services().settings, services().messages);
                tags.LearnTag(name, index);
            }
        } else {
            tip = runtime->createByProgId(QLatin1String(progid::AFDlg));
        }
        tip.reset();
        finder.reset();
        return;
    }

    // If the tag name, or the type of an INPUT, cannot be read, nothing is filled and no tip
    // appears, since the kind of element is unknown.
    const std::optional<QString> tag = el->tagName();
    if (!tag) return;
    std::optional<QString> type;
    if (*tag == QLatin1String("INPUT")) {
        type = el->type();
        if (!type) return;
    }
    ComPtr<> tip;
    if (type && isTextType(type->toUpper())) {
        el->setValue(v);
        const QString name = el->name().value_or(QString()).toLower();
        if (!StripBlank(name).isEmpty()) {
            TagMod tags(services().settings, services().messages);
            tags.LearnTag(name, index);
        }
    } else {
        // The tip dialog shows itself modally on creation and returns when closed.
        tip = runtime->createByProgId(QLatin1String(progid::AFDlg));
    }
    tip.reset();
    finder.reset();
}

} // namespace pandrel
