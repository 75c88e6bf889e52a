/*
 * Process entry point; BridgeMain's result becomes the exit status.
 */
#include "bridge/BridgeMain.h"

int main(int argc, char** argv)
{
    return pandrel::BridgeMain::run(argc, argv);
}
