/*
 * Finds and deletes one autostart entry under the user's configuration folder, logging a failed
 * deletion.
 */
#include "MainFrm/Rombect/UserAutostart.h"

#include "MainFrm/Rombect/ResidentEnd.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace pandrel {

QString UserAutostart::entryFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) +
           QStringLiteral("/autostart/" PANDREL_AUTOSTART_ENTRY);
}

bool UserAutostart::remove(const QString& entryFile)
{
    const QFileInfo info(entryFile);
    // exists() follows links and is false for a dangling one, so isSymLink() keeps that from
    // passing as gone.
    if (!info.exists() && !info.isSymLink()) return true;
    if (QFile::remove(entryFile)) return true;
    qCWarning(lcUninstall, "cannot remove the autostart entry %s", qPrintable(entryFile));
    return false;
}

} // namespace pandrel
