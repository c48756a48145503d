#include "report/ReportFile.h"

#include "foundation/TextUtils.h"
#include "report/ReportBuilder.h"

CReportFile::CReportFile(std::string path) : m_path(std::move(path))
{
    m_file = std::fopen(m_path.c_str(), "wb");
    if (m_file == nullptr) Fail();
}

CReportFile::~CReportFile()
{
    if (m_file != nullptr) std::fclose(m_file);
}

void CReportFile::Fail()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    throw CReportError("Cannot create file " + m_path);
}

void CReportFile::Write(std::string_view text)
{
    if (m_file == nullptr) Fail();
    const std::string valid = MakeValidUtf8(text);
    if (!valid.empty() && std::fwrite(valid.data(), 1, valid.size(), m_file) != valid.size()) Fail();
}

void CReportFile::Close()
{
    if (m_file == nullptr) return;
    std::FILE* file = m_file;
    m_file = nullptr;
    const bool ok = std::fflush(file) == 0 && std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !ok) throw CReportError("Cannot create file " + m_path);
}
