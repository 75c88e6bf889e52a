/*
 * Hands the command line to BrowserMain and returns its result as the exit code.
 */
#include "browser/BrowserMain.h"

int main(int argc, char** argv)
{
    return pandrel::BrowserMain::run(argc, argv);
}
