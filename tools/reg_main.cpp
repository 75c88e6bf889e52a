/*
 * Passes the arguments after the program name to RegTool::run and exits with its result.
 */
#include "tools/RegTool.h"

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return pandrel::RegTool().run(args);
}
