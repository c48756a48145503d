// Process-wide setup of the UI test program.

// Fontconfig keeps a cache it never frees once Qt has loaded the fonts; the
// leak checker is told about that library only, so a leak of the program's
// own code still fails the tests.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
