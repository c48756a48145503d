#pragma once

// One file of a report being written: created or truncated when opened,
// texts written as valid UTF-8. Every failure, also one found when the file
// is flushed and closed, is thrown as CReportError("Cannot create file " +
// path), so a report never ends as a success with a page cut short.

#include <cstdio>
#include <string>
#include <string_view>

class CReportFile {
public:
    // Opens the file for writing; throws when it cannot be created.
    explicit CReportFile(std::string path);
    // Closes without reporting; a caller that wants the error calls Close.
    ~CReportFile();
    CReportFile(const CReportFile&) = delete;
    CReportFile& operator=(const CReportFile&) = delete;

    // Writes the text; bytes that are not UTF-8 are repaired on the way.
    void Write(std::string_view text);
    // Flushes and closes; throws when anything written was lost.
    void Close();

    const std::string& GetPath() const { return m_path; }

private:
    [[noreturn]] void Fail();
    std::string m_path;
    std::FILE* m_file = nullptr;
};
