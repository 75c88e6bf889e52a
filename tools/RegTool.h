#pragma once

#include <QString>
#include <QStringList>

namespace pandrel {

// pandrel-reg: reads and writes the registry hives and the settings store from
// a shell. Exit codes: 0 done, 1 not found or refused, 2 bad input (nothing
// changed).
class RegTool final {
public:
    int run(const QStringList& args);

private:
    int registryCommand(const QString& command, const QStringList& args);
    int settingsCommand(const QStringList& args);
    int badInput(const QString& message);
    int fail(const QString& message);
    void print(const QString& line);

    bool m_protected = false;
    bool m_reveal = false;
};

} // namespace pandrel
