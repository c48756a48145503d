/*
 * Collects a report file's bytes in memory, hands them to a StagedFile in blocks and puts the
 * result in place at the end, alone or with the other files of a batch. A CReportFile owns its
 * StagedFile until Close, which publishes it or moves it into the batch; Commit then publishes in
 * the order of Add. Errors of a single file go through Fail, which drops the staged file before it
 * throws.
 */
#include "report/ReportFile.h"

#include "foundation/TextUtils.h"
#include "platform/StagedFile.h"
#include "report/ReportBuilder.h"

#include <fstream>

namespace {

constexpr std::size_t kFlushSize = 1 << 16;

} // namespace

CReportFileBatch::CReportFileBatch() = default;

CReportFileBatch::~CReportFileBatch()
{
    Discard();
}

void CReportFileBatch::Add(std::unique_ptr<StagedFile> file)
{
    m_files.push_back(std::move(file));
}

void CReportFileBatch::Commit()
{
    for (auto& file : m_files)
        if (!file->Publish()) {
            // The text is built first because Discard destroys the object that file refers to.
            const std::string text = "Cannot create file " + file->Path() + ": " + file->Error();
            Discard();
            throw CReportError(text);
        }
    m_files.clear();
}

void CReportFileBatch::Discard() noexcept
{
    for (auto& file : m_files)
        file->Discard();
    m_files.clear();
}

CReportFile::CReportFile(std::string path, CReportFileBatch* batch)
    : m_path(std::move(path)), m_file(std::make_unique<StagedFile>()), m_batch(batch)
{
    if (!m_file->Create(m_path)) Fail();
}

CReportFile::~CReportFile() = default;

void CReportFile::Fail()
{
    std::string text = "Cannot create file " + m_path;
    if (m_file && !m_file->Error().empty()) text += ": " + m_file->Error();
    if (m_file) m_file->Discard();
    m_file.reset();
    m_buffer.clear();
    throw CReportError(text);
}

void CReportFile::Flush()
{
    if (!m_buffer.empty() && !m_file->Write(m_buffer.data(), m_buffer.size())) Fail();
    m_buffer.clear();
}

void CReportFile::Write(std::string_view text)
{
    // Each call is repaired by itself, so a multi-byte character must not be split between two
    // calls.
    WriteBytes(MakeValidUtf8(text));
}

void CReportFile::WriteBytes(std::string_view bytes)
{
    if (!m_file) Fail();
    m_buffer += bytes;
    if (m_buffer.size() >= kFlushSize) Flush();
}

void CReportFile::Close()
{
    if (!m_file) return;
    Flush();
    if (!m_file->Finish()) Fail();
    if (m_batch) {
        m_batch->Add(std::move(m_file));
        return;
    }
    if (!m_file->Publish()) Fail();
    m_file.reset();
}

bool CopyReportFile(const std::string& from, const std::string& to, CReportFileBatch* batch)
{
    // The source is opened first, so a missing one returns false before anything is created at the
    // target.
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    // A copy that cannot be written is a failure of the report like a page
    // cut short: it names the file and the cause.
    CReportFile file(to, batch);
    char buffer[1 << 15];
    while (in) {
        in.read(buffer, sizeof buffer);
        const std::streamsize n = in.gcount();
        // The last read may come up short and fail the stream, yet its bytes count: 70000 bytes
        // arrive as 32768, 32768 and 4464.
        if (n > 0) file.WriteBytes(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    // Throwing before Close leaves the partial copy to the destructor, which drops it.
    if (in.bad()) throw CReportError("Cannot read file " + from);
    file.Close();
    return true;
}
