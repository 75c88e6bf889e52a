#pragma once

#include <QString>

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace pandrel {

// A prepared statement, finalized on destruction. Text is bound and read with
// its full length, so embedded and trailing null characters survive.
class SqliteStatement final {
public:
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    SqliteStatement& bind(int index, const QString& text);
    SqliteStatement& bind(int index, std::int64_t number);
    // Next row: true when a row is ready; false when done or on error.
    bool next();
    // Runs to completion; true when it finished without error.
    bool run();
    int code() const { return m_code; }

    QString text(int column) const;
    std::int64_t integer(int column) const;
    bool isNull(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_code = 0;
};

} // namespace pandrel
