/*
 * Wraps the registry interface with typed writes and tolerant reads. Strings gain a terminating
 * null when written and lose it when read, so callers work with plain text. Numbers arrive as
 * decimal text and are checked before anything is stored. Setting a value does not create its key,
 * so callers run createKey first.
 */
#include "common/RegMod.h"

#include "platform/Guid.h"

namespace pandrel {

namespace {

std::optional<std::uint32_t> toDword(const QString& text)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    const qlonglong number = trimmed.toLongLong(&ok, 10);
    // The range covers signed and unsigned 32-bit numbers alike; "-1" is stored as 4294967295.
    if (ok && number >= INT32_MIN && number <= UINT32_MAX)
        return static_cast<std::uint32_t>(number);
    return std::nullopt;
}

} // namespace

RegStatus RegMod::createKey(RegRoot root, const QString& subKey)
{
    // Keys are not created through the classes root; the caller has to name another hive.
    if (root == RegRoot::ClassesRoot) return RegStatus::Failed;
    return m_registry.createKey(root, subKey);
}

RegStatus RegMod::setUsersValue(const QString& subKey, const QString& name, const QString& value,
                                int type)
{
    return setValue(RegRoot::Users, subKey, name, value, type);
}

RegStatus RegMod::setMachineValue(const QString& subKey, const QString& name, const QString& value,
                                  int type)
{
    return setValue(RegRoot::LocalMachine, subKey, name, value, type);
}

RegStatus RegMod::setValue(RegRoot root, const QString& subKey, const QString& name,
                           const QString& value, int type)
{
    RegValue stored;
    if (type == REG_SZ) {
        stored.type = RegType::String;
        stored.text = value + QChar(0);
    } else if (type == REG_DWORD) {
        const auto number = toDword(value);
        if (!number) return RegStatus::Failed;
        stored.type = RegType::Dword;
        stored.dword = *number;
    } else {
        return RegStatus::Failed;
    }
    // The value is converted before this test, so a bad number or type gives Failed even when the
    // key is missing too.
    if (!m_registry.keyExists(root, subKey)) return RegStatus::NotFound;
    return m_registry.setValue(root, subKey, name, stored);
}

std::optional<RegValue> RegMod::readValue(RegRoot root, const QString& subKey, const QString& name)
{
    auto value = m_registry.value(root, subKey, name);
    // Only one null is dropped, and text stored without one is returned unchanged.
    if (value && value->type == RegType::String && value->text.endsWith(QChar(0)))
        value->text.chop(1);
    return value;
}

QString RegMod::readText(RegRoot root, const QString& subKey, const QString& name)
{
    const auto value = readValue(root, subKey, name);
    // Callers cannot tell a missing value from an empty string here; readValue keeps the two
    // apart.
    if (!value) return QString();
    return value->type == RegType::Dword ? QString::number(value->dword) : value->text;
}

double RegMod::leadingNumber(const std::optional<RegValue>& value)
{
    // A missing value counts as 0, the same as text that does not begin with a number.
    if (!value) return 0;
    if (value->type == RegType::Dword) return double(value->dword);
    return leadingNumber(value->text);
}

double RegMod::leadingNumber(const QString& text)
{
    // Digits, then at most one decimal point and its digits: "5.00.2919" is 5.
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const qsizetype start = i;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) continue;
        // The second point ends the number, so "5.50.4134.0600" is read as 5.5.
        if (c == QLatin1Char('.') && !point) {
            point = true;
            continue;
        }
        break;
    }
    bool ok = false;
    // No sign is accepted, so "-3" leaves nothing to convert and gives 0, as empty text does.
    const double number = text.mid(start, i - start).toDouble(&ok);
    return ok ? number : 0;
}

QString RegMod::createIdentifier()
{
    return createGuidText();
}

} // namespace pandrel
