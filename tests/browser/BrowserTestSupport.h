#pragma once

#include "support/SessionSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QThread>

namespace pandrel::test {

inline void ensureApp()
{
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "browser-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

inline QString page(const char* name)
{
    return QStringLiteral(PANDREL_SOURCE_DIR "/tests/browser/pages/") + QLatin1String(name);
}

inline QString browserProgram()
{
    return QStringLiteral(PANDREL_APPDIR "/pandrel-browser");
}

} // namespace pandrel::test
