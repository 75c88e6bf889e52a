/*
 * Holds settings in two maps that share one kind of key: application, section and key name, all
 * folded. Plain values sit in the first and protected clear text in the second, where each
 * protected write also leaves a marker in the first. The interface's changing calls count
 * themselves before they look at failWrites, so a test sees refused attempts as well.
 */
#pragma once

#include "common/StoreLayout.h"

#include <QString>
#include <map>
#include <tuple>

namespace pandrel::test {

// An in-memory settings store. Names match ignoring ASCII case as in the real
// one; protected values live apart, so reading one through value() gives the
// opaque stored text rather than the clear text. writes counts every change
// asked of it, batch steps included.
class FakeSettingsStore final : public ISettingsStore {
public:
    using Key = std::tuple<QString, QString, QString>;

    QString value(const QString& app, const QString& section, const QString& key) override
    {
        ++reads;
        auto it = m_values.find(k(app, section, key));
        return it == m_values.end() ? QString() : it->second;
    }
    bool setValue(const QString& app, const QString& section, const QString& key,
                  const QString& value) override
    {
        ++writes;
        if (failWrites) return false;
        m_values[k(app, section, key)] = value;
        // Without this, protectedValue() would still give the old clear text after a plain value
        // had taken the name.
        m_protected.erase(k(app, section, key));
        return true;
    }
    bool deleteSection(const QString& app, const QString& section) override
    {
        ++writes;
        if (failWrites) return false;
        // Stored keys are already folded, so only the arguments need folding here. The lambda
        // serves both maps, and a section that does not exist still counts as a write and
        // succeeds.
        const auto inSection = [&](const auto& e) {
            return std::get<0>(e.first) == fold(app) && std::get<1>(e.first) == fold(section);
        };
        std::erase_if(m_values, inSection);
        std::erase_if(m_protected, inSection);
        return true;
    }
    bool deleteApplication(const QString& app) override
    {
        ++writes;
        if (failWrites) return false;
        const auto inApp = [&](const auto& e) { return std::get<0>(e.first) == fold(app); };
        std::erase_if(m_values, inApp);
        std::erase_if(m_protected, inApp);
        return true;
    }
    QString protectedValue(const QString& app, const QString& section, const QString& key) override
    {
        ++protectedReads;
        auto it = m_protected.find(k(app, section, key));
        return it == m_protected.end() ? QString() : it->second;
    }
    bool setProtectedValue(const QString& app, const QString& section, const QString& key,
                           const QString& value) override
    {
        ++writes;
        if (failWrites) return false;
        m_protected[k(app, section, key)] = value;
        // The same marker for every protected entry: value() shows that something is stored, but
        // not what.
        m_values[k(app, section, key)] = QStringLiteral("v1:opaque");
        return true;
    }
    bool apply(const QString& app, const std::vector<StoreOp>& ops) override
    {
        ++applyCalls;
        // Decided before the first step, so a refused batch changes nothing; three steps add 3 to
        // writes, as they would on success.
        if (failWrites) {
            // Every step was asked for, though none is kept.
            writes += int(ops.size());
            return false;
        }
        // Steps run in order: a DeleteSection followed by a Write in that section leaves just the
        // new key. Their results can be ignored because failWrites was ruled out above.
        for (const StoreOp& op : ops) {
            switch (op.kind) {
            case StoreOp::Kind::Write:
                setValue(app, op.section, op.key, op.value);
                break;
            case StoreOp::Kind::WriteProtected:
                setProtectedValue(app, op.section, op.key, op.value);
                break;
            case StoreOp::Kind::DeleteSection:
                deleteSection(app, op.section);
                break;
            }
        }
        return true;
    }

    // Test helpers in the product's application.
    void set(const QString& section, const QString& key, const QString& value)
    {
        // Goes straight to the map, so preparing a test adds nothing to writes and works even with
        // failWrites set.
        m_values[k(kApp, section, key)] = value;
    }
    void setProtected(const QString& section, const QString& key, const QString& value)
    {
        // Unlike set(), this takes the counted path and stores nothing while failWrites is set.
        setProtectedValue(kApp, section, key, value);
    }
    QString get(const QString& section, const QString& key) { return value(kApp, section, key); }
    // Keys come out folded, so a section stored as "Main" is found here as "main".
    const std::map<Key, QString>& all() const { return m_values; }

    int reads = 0;
    int protectedReads = 0;
    int writes = 0;
    int applyCalls = 0;
    bool failWrites = false;

private:
    // ASCII letters only: the store's rule, so "Ä" and "ä" stay two names.
    static QString fold(const QString& name)
    {
        QString out = name;
        // Adding 32 takes 'A' (65) to 'a' (97); characters outside A to Z pass unchanged.
        for (QChar& c : out)
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
        return out;
    }
    static Key k(const QString& a, const QString& s, const QString& key)
    {
        return {fold(a), fold(s), fold(key)};
    }
    std::map<Key, QString> m_values;
    std::map<Key, QString> m_protected;
};

} // namespace pandrel::test
