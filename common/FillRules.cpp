#include "common/FillRules.h"

namespace pandrel::FillRules {

bool isTextType(const QString& type)
{
    static const char* const kNotText[] = {"RADIO", "CHECKBOX", "HIDDEN", "SUBMIT",
                                           "RESET", "BUTTON",   "IMAGE",  "FILE"};
    for (const char* t : kNotText)
        if (type == QLatin1String(t)) return false;
    return true;
}

std::optional<short> profileNumber(const QString& flag)
{
    const QString t = flag.trimmed();
    if (t.isEmpty() || t.size() > 5) return std::nullopt;
    int n = 0;
    for (QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    // Slots count from 1; 0 means none, and a slot must fit the 16-bit number
    // the menus and lists use.
    if (n < 1 || n > 32767) return std::nullopt;
    return short(n);
}

} // namespace pandrel::FillRules
