#pragma once

#include "platform/Registry.h"

#include <QString>
#include <optional>

namespace pandrel {

// The thin registry layer the resident program shares: every operation does
// one thing and reports nothing the caller has to act on.
class RegMod final {
public:
    // Value types as the registry numbers them; anything else writes nothing.
    static constexpr int REG_SZ = 1;
    static constexpr int REG_DWORD = 4;

    explicit RegMod(IRegistry& registry) : m_registry(registry) {}

    // Creates the key under HKEY_USERS or HKEY_LOCAL_MACHINE if it is absent.
    RegStatus createKey(RegRoot root, const QString& subKey);
    // Writes into an existing key only. REG_SZ stores the text with its
    // terminating null; REG_DWORD stores the text's 32-bit integer value.
    RegStatus setUsersValue(const QString& subKey, const QString& name, const QString& value,
                            int type);
    RegStatus setMachineValue(const QString& subKey, const QString& name, const QString& value,
                              int type);
    RegStatus setValue(RegRoot root, const QString& subKey, const QString& name,
                       const QString& value, int type);
    // REG_SZ without one terminating null, or the REG_DWORD number; nothing
    // when the key or value is missing.
    std::optional<RegValue> readValue(RegRoot root, const QString& subKey, const QString& name);
    // REG_SZ text or REG_DWORD in decimal; empty when missing.
    QString readText(RegRoot root, const QString& subKey, const QString& name);

    // The leading decimal number of a value's text form (a decimal point
    // included); a number gives itself and nothing gives 0.
    static double leadingNumber(const std::optional<RegValue>& value);
    static double leadingNumber(const QString& text);
    // A new identifier in registry text form, or empty.
    static QString createIdentifier();

private:
    IRegistry& m_registry;
};

} // namespace pandrel
