#pragma once

#include "platform/Registry.h"
#include "platform/sqlite/SqliteDatabase.h"

#include <QLoggingCategory>

namespace pandrel {

Q_DECLARE_LOGGING_CATEGORY(lcRegistry)

// The registry on two SQLite files: the per-user hive (HKEY_USERS) and the
// machine hive (HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT). Access rights are the
// files' own permission bits, honoured for every caller including root: a hive
// the caller may not write gives AccessDenied on writes while reads still work.
class SqliteRegistry final : public IRegistry {
public:
    SqliteRegistry(const QString& userHiveFile, const QString& machineHiveFile);
    ~SqliteRegistry() override;

    RegStatus createKey(RegRoot root, const QString& path) override;
    bool keyExists(RegRoot root, const QString& path) override;
    RegStatus setValue(RegRoot root, const QString& path, const QString& name,
                       const RegValue& value) override;
    std::optional<RegValue> value(RegRoot root, const QString& path, const QString& name) override;
    RegStatus deleteValue(RegRoot root, const QString& path, const QString& name) override;
    RegStatus deleteKey(RegRoot root, const QString& path) override;
    QStringList subKeys(RegRoot root, const QString& path) override;
    QStringList valueNames(RegRoot root, const QString& path) override;

    static QString rootName(RegRoot root);

private:
    struct Hive {
        QString file;
        bool machine = false;
        SqliteDatabase db;
        bool reported = false;
    };

    Hive& hiveFor(RegRoot root);
    // An open connection for reading, or false when the hive has no usable file.
    bool openForRead(Hive& hive);
    RegStatus openForWrite(Hive& hive);
    bool openFile(Hive& hive, bool readOnly);
    bool ensureSchema(Hive& hive);
    void report(Hive& hive, const QString& message);
    bool keyExistsIn(Hive& hive, const QString& lpath);

    Hive m_user;
    Hive m_machine;
};

} // namespace pandrel
