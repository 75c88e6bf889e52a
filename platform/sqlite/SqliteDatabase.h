#pragma once

#include <QString>

struct sqlite3;

namespace pandrel {

// One connection to a database file, set up the way every store here wants it:
// a busy timeout so concurrent writers wait instead of failing, and WAL or a
// rollback journal as asked.
class SqliteDatabase final {
public:
    enum class Journal { Wal, Delete };
    struct Options {
        bool readOnly = false;
        Journal journal = Journal::Wal;
    };
    enum class OpenResult { Ok, Damaged, Failed };

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens an existing or new file (the file must already exist when read-only)
    // and checks that it is a sound database. Damaged: not a database or corrupt.
    OpenResult open(const QString& path, const Options& options, QString* error);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    bool isReadOnly() const { return m_readOnly; }
    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }

    // Runs statements without results; false (and the message kept) on error.
    bool exec(const char* sql);
    // Write transactions take the write lock at once, so the busy timeout covers
    // them rather than failing on a lock upgrade.
    bool begin() { return exec("BEGIN IMMEDIATE"); }
    bool commit() { return exec("COMMIT"); }
    void rollback();
    QString lastError() const;
    int lastCode() const;

    // Checks a file without changing it: true when it is absent or a readable,
    // sound database.
    static bool probe(const QString& path, QString* error);
    // Renames a damaged file (and its journal files) aside with a suffix and
    // returns the new name, or an empty string when it could not be moved.
    static QString moveAside(const QString& path);
    // Creates the file with exactly this mode when it does not exist yet.
    static bool createFile(const QString& path, unsigned mode);

    static constexpr int kBusyTimeoutMs = 10000;

private:
    sqlite3* m_db = nullptr;
    QString m_path;
    bool m_readOnly = false;
};

} // namespace pandrel
