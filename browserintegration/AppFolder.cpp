/*
 * Tests containment by comparing canonical paths as text.
 */
#include "browserintegration/AppFolder.h"

#include <QFileInfo>

namespace pandrel {

bool AppFolder::isInside(const QString& path, const QString& dir)
{
    if (path.isEmpty() || dir.isEmpty()) return false;
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(dir).canonicalFilePath();
    // A canonical path is empty when nothing exists there, so a missing file or folder counts as
    // outside.
    if (file.isEmpty() || root.isEmpty()) return false;
    // With root /opt/app, /opt/app/a.htm passes; /opt/app itself and /opt/app2/a.htm do not.
    return file.startsWith(root + QLatin1Char('/'));
}

} // namespace pandrel
