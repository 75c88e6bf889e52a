/*
 * Carries one SQL statement from preparation through binding and stepping to column reads, with
 * m_code holding the result of the latest prepare, bind or step. When preparation fails m_stmt
 * stays null, so bind(), next() and run() do nothing and the prepare error remains in m_code.
 */
#include "platform/sqlite/SqliteStatement.h"

#include <sqlite3.h>

namespace pandrel {

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql)
{
    if (!db) {
        m_code = SQLITE_MISUSE;
        return;
    }
    m_code = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    if (m_code != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

SqliteStatement& SqliteStatement::bind(int index, const QString& text)
{
    if (m_stmt) {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is destroyed at the
        // end of this block.
        m_code =
            sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t number)
{
    if (m_stmt) m_code = sqlite3_bind_int64(m_stmt, index, number);
    return *this;
}

bool SqliteStatement::next()
{
    if (!m_stmt) return false;
    m_code = sqlite3_step(m_stmt);
    return m_code == SQLITE_ROW;
}

bool SqliteStatement::run()
{
    if (!m_stmt) return false;
    do {
        m_code = sqlite3_step(m_stmt);
    } while (m_code == SQLITE_ROW);
    return m_code == SQLITE_DONE;
}

QString SqliteStatement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // Asked after sqlite3_column_text, so the count is that of the UTF-8 bytes just fetched.
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    return data ? QString::fromUtf8(data, bytes) : QString();
}

std::int64_t SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

} // namespace pandrel
