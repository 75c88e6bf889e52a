#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace pandrel {

enum class RegRoot { Users, LocalMachine, ClassesRoot };
enum class RegType { String, Dword };

// Outcome of a registry call; callers that must stay silent simply ignore it.
enum class RegStatus { Ok, NotFound, AccessDenied, Failed };

struct RegValue {
    RegType type = RegType::String;
    QString text;            // RegType::String, stored exactly as given
    std::uint32_t dword = 0; // RegType::Dword
};

// The registry hives. Key paths use backslashes; keys and value names match
// ignoring ASCII case; an empty value name is the key's default value.
class IRegistry {
public:
    virtual ~IRegistry() = default;
    virtual RegStatus createKey(RegRoot root, const QString& path) = 0;
    virtual bool keyExists(RegRoot root, const QString& path) = 0;
    // Writes only into an existing key (NotFound otherwise).
    virtual RegStatus setValue(RegRoot root, const QString& path, const QString& name,
                               const RegValue& value) = 0;
    virtual std::optional<RegValue> value(RegRoot root, const QString& path,
                                          const QString& name) = 0;
    virtual RegStatus deleteValue(RegRoot root, const QString& path, const QString& name) = 0;
    // Deletes the key with all its subkeys and values.
    virtual RegStatus deleteKey(RegRoot root, const QString& path) = 0;
    virtual QStringList subKeys(RegRoot root, const QString& path) = 0;
    virtual QStringList valueNames(RegRoot root, const QString& path) = 0;
};

} // namespace pandrel
