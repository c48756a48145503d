#include "Version.h"

#include <QApplication>

#include <clocale>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Parsers and number formatting rely on the C locale, whatever the toolkit set.
    std::setlocale(LC_CTYPE, "C");
    std::setlocale(LC_NUMERIC, "C");
    std::printf("Norvale Lite %s: the main window is not built yet.\n", NVL_FILE_VERSION);
    return 0;
}
