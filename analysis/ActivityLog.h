#pragma once

// A text file of events, one line each: the analysis dialog writes one when
// an analysis ends cancelled or with an error. It is off unless switched on,
// and writing into a log that is off does nothing.

#include <cstdint>
#include <string>
#include <string_view>

class CActivityLog {
public:
    // path: the file; empty: Activity.log in the data folder, named when a
    // line is written (so that it follows the data folder of that moment).
    // The log starts switched on; the application switches its own off.
    explicit CActivityLog(std::string path = std::string());

    // The source written for a caller that gives an empty one.
    void SetDefaultSource(std::string source) { m_defaultSource = std::move(source); }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    std::string GetPath() const;

    // Appends "<local time> | <kind> | <source> | <message>" with the time as
    // month/day/year hour:minute:second, the kind "Error" for 1 and "Info" for
    // any other, line breaks (CR and LF) in source and message made blanks.
    // The line goes out in one write under an exclusive lock of the file, so
    // that lines of several writers never mix; a link planted at the path is
    // not followed. False when the log is off or the line was not written.
    bool Write(std::string_view message, int32_t kind, std::string_view source);

    // The line Write appends for a time (seconds since 1970), without its
    // line end.
    std::string FormatLine(int64_t time, std::string_view message, int32_t kind, std::string_view source) const;

private:
    std::string m_path;
    std::string m_defaultSource;
    bool m_enabled = true;
};
