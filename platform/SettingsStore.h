#pragma once

#include <QString>
#include <vector>

namespace pandrel {

// One step of a batch that commits as a whole.
struct StoreOp {
    enum class Kind { Write, WriteProtected, DeleteSection };
    Kind kind = Kind::Write;
    QString section;
    QString key;
    QString value;
};

// The per-user settings store: text values by application, section and key.
// Names match ignoring ASCII case; anything missing reads as the empty string.
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    virtual QString value(const QString& app, const QString& section, const QString& key) = 0;
    virtual bool setValue(const QString& app, const QString& section, const QString& key,
                          const QString& value) = 0;
    virtual bool deleteSection(const QString& app, const QString& section) = 0;
    virtual bool deleteApplication(const QString& app) = 0;
    // The protected value in clear (empty when it does not decrypt).
    virtual QString protectedValue(const QString& app, const QString& section,
                                   const QString& key) = 0;
    virtual bool setProtectedValue(const QString& app, const QString& section, const QString& key,
                                   const QString& value) = 0;
    // Applies every step in order in one transaction: all or nothing.
    virtual bool apply(const QString& app, const std::vector<StoreOp>& ops) = 0;
};

} // namespace pandrel
