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

private:
    std::FILE* m_out;
    bool m_terminal;
    int m_width;
    bool m_lineOpen = false;
    std::string m_last;
};
