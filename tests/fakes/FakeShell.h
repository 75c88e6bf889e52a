/*
 * Keeps each request in a list and answers with a result the test has chosen.
 */
#pragma once

#include "platform/Shell.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace pandrel::test {

// Records programs started and documents opened instead of running them.
class FakeShell final : public IShell {
public:
    struct Call {
        QString path;
        QStringList args;
        QString workingDir;
    };

    bool startProgram(const QString& path, const QStringList& args,
                      const QString& workingDir) override
    {
        started.push_back({path, args, workingDir});
        // Runs after the call is recorded and before the result is read, so the hook can inspect
        // started or still change startSucceeds.
        if (onStart) onStart(path);
        return startSucceeds;
    }
    bool openDocument(const QString& path, const QString& workingDir) override
    {
        // A document has no arguments, so args stays empty.
        opened.push_back({path, {}, workingDir});
        return openSucceeds;
    }

    std::vector<Call> started;
    std::vector<Call> opened;
    bool startSucceeds = true;
    bool openSucceeds = true;
    std::function<void(const QString&)> onStart;
};

} // namespace pandrel::test
