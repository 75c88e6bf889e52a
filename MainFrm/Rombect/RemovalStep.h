#pragma once

#include <QString>

namespace pandrel {

class IShell;
class IMessageBoxes;

// The last step of uninstalling: hands the removal of the installed files to
// the user. It starts the removal tool or says which command removes the
// files, never waits for it and deletes nothing by itself.
class RemovalStep final {
public:
    enum class Kind {
        SoftwareManager, // the package is installed and a software manager is there
        PackageCommand,  // the package is installed, no software manager
        RemovalScript,   // installed by cmake --install, which left the script
        Unknown,         // a build folder or a copy: nothing to remove by tool
    };

    static constexpr const char* kPackageName = "pandrel";
    static constexpr const char* kRemovalScript = "pandrel-uninstall.sh";

    // dpkgInfoDir is where dpkg keeps the file lists of installed packages.
    RemovalStep(IShell* shell, IMessageBoxes* messages, QString installDir,
                QString dpkgInfoDir = QStringLiteral("/var/lib/dpkg/info"));

    Kind kind() const;
    // Starts or explains the removal; returns at once.
    void run();

    // Found on PATH, or empty; tests override the lookup.
    QString softwareManager() const;
    QString (*findExecutable)(const QString& name) = nullptr;

private:
    bool installedByPackage() const;

    IShell* m_shell;
    IMessageBoxes* m_messages;
    QString m_installDir;
    QString m_dpkgInfoDir;
};

} // namespace pandrel
