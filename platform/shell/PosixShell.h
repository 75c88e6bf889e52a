#pragma once

#include "platform/Shell.h"

namespace pandrel {

// Starts programs with posix_spawn; arguments go straight to the program and
// are never seen by a shell.
class PosixShell final : public IShell {
public:
    PosixShell() = default;
    bool startProgram(const QString& path, const QStringList& args,
                      const QString& workingDir = QString()) override;
    // Hands the document to xdg-open, which picks the user's program for it;
    // false for a file of a type the desktop has no program for.
    bool openDocument(const QString& path, const QString& workingDir) override;

private:
    bool spawn(const QString& program, bool searchPath, const QStringList& args,
               const QString& workingDir);
};

} // namespace pandrel
