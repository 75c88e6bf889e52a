/*
 * Holds stateless rules for filling forms: which input types take text, which profile slot is
 * current, and how a full name splits into two parts.
 */
#include "common/FillRules.h"

namespace pandrel::FillRules {

bool isTextType(const QString& type)
{
    static const char* const kNotText[] = {"RADIO", "CHECKBOX", "HIDDEN", "SUBMIT",
                                           "RESET", "BUTTON",   "IMAGE",  "FILE"};
    // Types not listed count as text, the empty one included.
    for (const char* t : kNotText)
        if (type == QLatin1String(t)) return false;
    return true;
}

std::optional<short> profileNumber(const QString& flag)
{
    const QString t = flag.trimmed();
    // Five characters at most keep n below 100000, so the sum cannot overflow; "00012" still gives
    // 12.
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

QString namePart(const QString& name, const QString& part)
{
    const QString n = name.simplified();
    if (n.isEmpty()) return {};
    const bool family = part == QLatin1String("family");
    if (!family && part != QLatin1String("given")) return {};
    const int blank = int(n.lastIndexOf(QLatin1Char(' ')));
    // In a name of three words, the last is the family name and the first two are the given name.
    if (blank > 0) return family ? n.mid(blank + 1) : n.left(blank);
    const bool han = n.at(0).script() == QChar::Script_Han;
    if (!han || n.size() < 2) return family ? QString() : n;
    static const char16_t* const kCompound[] = {u"欧阳", u"司马", u"上官", u"诸葛", u"东方",
                                                u"皇甫", u"尉迟", u"公孙", u"慕容", u"长孙",
                                                u"宇文", u"司徒", u"夏侯", u"令狐", u"端木"};
    int surname = 1;
    // A compound surname counts only if a given name remains: 欧阳 alone splits into 欧 and 阳.
    if (n.size() >= 3)
        for (const char16_t* c : kCompound)
            if (n.startsWith(QString::fromUtf16(c))) surname = 2;
    return family ? n.left(surname) : n.mid(surname);
}

} // namespace pandrel::FillRules
