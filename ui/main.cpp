/*
 * Hands the command line to RunNorvaleApp and exits with its result.
 */
#include "ui/widgets/Application.h"

int main(int argc, char** argv)
{
    return RunNorvaleApp(argc, argv);
}
