/*
 * Supplies the browser tests with paths joined at compile time from PANDREL_SOURCE_DIR and
 * PANDREL_APPDIR, which must be defined as string literals.
 */
#pragma once

#include "support/SessionSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QThread>

namespace pandrel::test {

inline QString page(const char* name)
{
    return QStringLiteral(PANDREL_SOURCE_DIR "/tests/browser/pages/") + QLatin1String(name);
}

inline QString browserProgram()
{
    return QStringLiteral(PANDREL_APPDIR "/pandrel-browser");
}

} // namespace pandrel::test
