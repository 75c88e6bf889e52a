#pragma once

// What this process logs through Qt while a capture lives, for tests that
// check a failure is reported (and reported once).

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>

namespace pandrel::test {

class LogCapture final {
public:
    LogCapture()
    {
        std::lock_guard lock(mutex());
        s_current = this;
        m_previous = qInstallMessageHandler(&handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        std::lock_guard lock(mutex());
        s_current = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The texts logged in category (every category when null), in order.
    QStringList texts(const char* category = nullptr) const
    {
        std::lock_guard lock(mutex());
        QStringList out;
        for (const Entry& e : m_entries)
            if (!category || e.category == QLatin1String(category)) out << e.text;
        return out;
    }
    void clear()
    {
        std::lock_guard lock(mutex());
        m_entries.clear();
    }

private:
    struct Entry {
        QString category;
        QString text;
    };

    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        QtMessageHandler previous = nullptr;
        {
            std::lock_guard lock(mutex());
            if (!s_current) return;
            s_current->m_entries.append(
                {QLatin1String(context.category ? context.category : ""), text});
            previous = s_current->m_previous;
        }
        // Still printed, so a failing test shows what was said.
        if (previous) previous(type, context, text);
    }

    inline static LogCapture* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QList<Entry> m_entries;
};

} // namespace pandrel::test
