#pragma once

#include <QString>
#include <optional>

// What the whole-form filler and the single-field filler decide alike.
namespace pandrel::FillRules {

// Whether an INPUT of this type (upper case) takes text.
bool isTextType(const QString& type);

// The current profile slot from the stored "Flag": a decimal number from
// 1 to 32767, blanks around it allowed. Anything else is no profile.
std::optional<short> profileNumber(const QString& flag);

// A part of a person's name for forms that ask for it in two boxes: "given"
// or "family". A Chinese name gives its surname (one character, or two for
// the compound surnames) and the rest; a name of several words its last word
// as the family name and the words before it as the given name. Empty when
// the name has no such part (a single word has no family name).
QString namePart(const QString& name, const QString& part);

} // namespace pandrel::FillRules
