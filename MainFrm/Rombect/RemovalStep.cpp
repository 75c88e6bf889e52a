#include "MainFrm/Rombect/RemovalStep.h"

#include "platform/MessageBoxes.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <unistd.h>

namespace pandrel {

namespace {

const QString kTitle = QStringLiteral("Rombect");

QString findOnPath(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

} // namespace

RemovalStep::RemovalStep(IShell* shell, IMessageBoxes* messages, QString installDir,
                         QString dpkgInfoDir)
    : findExecutable(findOnPath), m_shell(shell), m_messages(messages),
      m_installDir(std::move(installDir)), m_dpkgInfoDir(std::move(dpkgInfoDir))
{
}

bool RemovalStep::installedByPackage() const
{
    // dpkg lists every file of the package; ours is installed from it when
    // this program's own folder is among them.
    QFile list(m_dpkgInfoDir + QLatin1Char('/') + QLatin1String(kPackageName) +
               QStringLiteral(".list"));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    const QString dir = QDir::cleanPath(m_installDir);
    QTextStream in(&list);
    while (!in.atEnd())
        if (in.readLine().trimmed() == dir) return true;
    return false;
}

QString RemovalStep::softwareManager() const
{
    return findExecutable ? findExecutable(QStringLiteral("gnome-software")) : QString();
}

RemovalStep::Kind RemovalStep::kind() const
{
    if (installedByPackage())
        return softwareManager().isEmpty() ? Kind::PackageCommand : Kind::SoftwareManager;
    if (QFileInfo(QDir(m_installDir).filePath(QLatin1String(kRemovalScript))).isFile())
        return Kind::RemovalScript;
    return Kind::Unknown;
}

void RemovalStep::run()
{
    const QString package = QLatin1String(kPackageName);
    QString text;
    switch (kind()) {
    case Kind::SoftwareManager:
        if (m_shell &&
            m_shell->startProgram(softwareManager(), {QStringLiteral("--details-pkg=") + package},
                                  QString()))
            return;
        [[fallthrough]];
    case Kind::PackageCommand:
        // Purge, not remove: only a purge takes the machine hive in
        // /var/lib/pandrel with the files, so nothing of Pandrel stays.
        text = QStringLiteral("请在终端中运行以下命令删除程序文件：\n\nsudo apt purge ") + package;
        break;
    case Kind::RemovalScript:
        // Files someone else installed (root, for a system installation) go
        // only with their rights.
        text = QStringLiteral("请在终端中运行以下命令删除程序文件：\n\n%1\"%2\"")
                   .arg(QFileInfo(m_installDir).ownerId() == ::geteuid() ? QString()
                                                                         : QStringLiteral("sudo "),
                        QDir(m_installDir).filePath(QLatin1String(kRemovalScript)));
        break;
    case Kind::Unknown:
        text = QStringLiteral("本程序不是安装的副本，请直接删除程序所在的文件夹：\n\n%1")
                   .arg(QDir::toNativeSeparators(m_installDir));
        break;
    }
    if (m_messages) m_messages->show(kTitle, text, MsgButtons::Ok, MsgIcon::Information);
}

} // namespace pandrel
