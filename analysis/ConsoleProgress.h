#pragma once

// The headless driver's progress on its error stream. On a terminal one
// status line is redrawn in place (carriage return) with every change; on
// anything else (a log file, a pipe) one line is written per step of the
// analysis, without its running percentage and counts, so that a log holds
// a line per phase rather than one per percent.

#include <cstdio>
#include <string>

class CConsoleProgress {
public:
    // `terminal`: redraw one line; `width`: the terminal's columns (0 when
    // unknown), which a redrawn line never reaches, since a wrapped line
    // could not be redrawn.
    CConsoleProgress(std::FILE* out, bool terminal, int width = 0);

    void Show(const std::string& caption, const std::string& text);
    // Ends a redrawn line so that what follows starts on a line of its own.
    void Finish();

    // The step a progress text belongs to: the text before a ": " that is
    // followed by a percentage ("Analyzing log: 12% (300 lines)" gives
    // "Analyzing log"); the whole text when it has none.
    static std::string StepOf(const std::string& text);

    // The text with every control byte written out, so that a log's name
    // cannot move the cursor, clear the screen or ring the bell: C0 bytes
    // and DEL as \xHH, C1 characters as \u00HH, bytes that are no UTF-8 as
    // \xHH. Everything else stays.
    static std::string Escape(const std::string& text);

    // A message of the analysis as told on the command line: the window's
    // pointer to its Help button gives way to where the driver's output says
    // more.
    static std::string CommandLineMessage(const std::string& message);

private:
    std::FILE* m_out;
    bool m_terminal;
    int m_width;
    bool m_lineOpen = false;
    std::string m_last;
};
