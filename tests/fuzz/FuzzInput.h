#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace pandrel::fuzz {

// Splits the input into texts at NUL bytes; the bytes are read as UTF-8, so
// invalid sequences reach the code as replacement characters.
class FuzzInput final {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t byte()
    {
        if (m_at >= m_size) return 0;
        return m_data[m_at++];
    }
    QString text()
    {
        const size_t start = m_at;
        while (m_at < m_size && m_data[m_at] != 0)
            ++m_at;
        const QString out = QString::fromUtf8(reinterpret_cast<const char*>(m_data + start),
                                              qsizetype(m_at - start));
        if (m_at < m_size) ++m_at;
        return out;
    }
    bool done() const { return m_at >= m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A broken property stops the run like a crash, so libFuzzer keeps the input.
inline void require(bool holds)
{
    if (!holds) std::abort();
}

} // namespace pandrel::fuzz
