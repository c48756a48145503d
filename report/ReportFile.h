#pragma once

// One file of a report being written, texts written as valid UTF-8. The file
// is written under a temporary name in its folder (no link at the folder or at
// the name is followed) and put in place only when it was written whole: by
// Close, or, for a file of a batch, when the batch is committed, so that a
// report cut short (disk full, an error, a kill) leaves the previous report's
// pages as they were. Every failure, also one found when the file is flushed
// and closed, is thrown as CReportError("Cannot create file " + path + ": " +
// cause), so a report never ends as a success with a page cut short.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class StagedFile;

// The files of one report that are put in place together.
class CReportFileBatch {
public:
    CReportFileBatch();
    ~CReportFileBatch();  // discards what was not committed
    CReportFileBatch(const CReportFileBatch&) = delete;
    CReportFileBatch& operator=(const CReportFileBatch&) = delete;

    void Add(std::unique_ptr<StagedFile> file);
    // Renames every finished file into place; throws CReportError on failure.
    void Commit();
    void Discard() noexcept;

private:
    std::vector<std::unique_ptr<StagedFile>> m_files;
};

class CReportFile {
public:
    // Opens the file for writing; throws when it cannot be created. With a
    // batch, Close hands the finished file to it instead of putting it in place.
    explicit CReportFile(std::string path, CReportFileBatch* batch = nullptr);
    // Drops the file unless it was closed; a caller that wants the error calls Close.
    ~CReportFile();
    CReportFile(const CReportFile&) = delete;
    CReportFile& operator=(const CReportFile&) = delete;

    // Writes the text; bytes that are not UTF-8 are repaired on the way.
    void Write(std::string_view text);
    // Writes bytes as they are (a picture).
    void WriteBytes(std::string_view bytes);
    // Flushes and closes; throws when anything written was lost.
    void Close();

    const std::string& GetPath() const { return m_path; }

private:
    [[noreturn]] void Fail();
    void Flush();
    std::string m_path;
    std::unique_ptr<StagedFile> m_file;
    CReportFileBatch* m_batch = nullptr;
    std::string m_buffer;
};

// Copies a file into a report folder the same way (temporary name, no link
// followed); false when the source cannot be opened. A copy that cannot be
// written (or a source that fails while read) throws CReportError naming the
// file and the cause.
bool CopyReportFile(const std::string& from, const std::string& to, CReportFileBatch* batch);
