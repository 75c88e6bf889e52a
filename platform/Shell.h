#pragma once

#include <QString>
#include <QStringList>

namespace pandrel {

class IShell {
public:
    virtual ~IShell() = default;
    // Starts a program by path without waiting for it; false when it cannot start.
    virtual bool startProgram(const QString& path, const QStringList& args,
                              const QString& workingDir = QString()) = 0;
    // Opens a document with the program registered for its type.
    virtual bool openDocument(const QString& path, const QString& workingDir) = 0;
};

} // namespace pandrel
