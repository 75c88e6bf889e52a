#pragma once

#include "platform/SettingsStore.h"
#include "platform/sqlite/SqliteDatabase.h"

#include <QLoggingCategory>
#include <vector>

namespace pandrel {

Q_DECLARE_LOGGING_CATEGORY(lcStore)

class IDataProtection;

// The settings store on one SQLite file per user. Every operation is one
// transaction; WAL and a busy timeout let several processes write at once.
// A file that turns out not to be a sound database is moved aside (never
// overwritten) with a message in the log, and a fresh store takes its place.
// What a delete removes is gone from the files too: freed space is zeroed,
// the file rebuilt and the write-ahead log emptied, so a deleted profile
// cannot be read back from the disk.
class SqliteSettingsStore final : public ISettingsStore {
public:
    SqliteSettingsStore(const QString& dbFile, IDataProtection& protection);
    ~SqliteSettingsStore() override;

    QString value(const QString& app, const QString& section, const QString& key) override;
    bool setValue(const QString& app, const QString& section, const QString& key,
                  const QString& value) override;
    bool deleteSection(const QString& app, const QString& section) override;
    bool deleteApplication(const QString& app) override;
    QString protectedValue(const QString& app, const QString& section, const QString& key) override;
    bool setProtectedValue(const QString& app, const QString& section, const QString& key,
                           const QString& value) override;
    bool apply(const QString& app, const std::vector<StoreOp>& ops) override;

    // Everything stored, as stored (protected values stay opaque), in name order.
    struct Entry {
        QString app;
        QString section;
        QString key;
        QString value;
        bool isProtected = false;
    };
    std::vector<Entry> entries();
    bool isOpen() const { return m_db.isOpen(); }

private:
    bool ensureOpen();
    bool write(const QString& app, const QString& section, const QString& key,
               const QString& stored, bool isProtected);
    // Each delete notes whether it removed anything, for the scrub after commit.
    bool removeSection(const QString& app, const QString& section);
    bool removeApplication(const QString& app);
    bool noteErased(bool ok);
    // Rewrites the file and empties the log once a delete has committed.
    void scrub();
    // Protects a clear value; false when it cannot be protected.
    bool seal(const QString& clear, QString* sealed);
    bool finish(bool ok, const char* what);
    void report(const QString& message);

    QString m_file;
    IDataProtection& m_protection;
    SqliteDatabase m_db;
    bool m_openFailureReported = false;
    bool m_erased = false;
    // A scrub that other connections held up; tried again after the next write.
    bool m_scrubPending = false;
};

} // namespace pandrel
