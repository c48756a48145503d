/*
 * Reads zip archives through libzip, one member at a time. After a successful Open, a caller turns
 * a member reference into an entry index with FindFileMember, gives it to OpenMember, calls
 * ReadMember until it returns 0 or -1, and ends with CloseMember, whose result tells whether the
 * checksum held. The name index is built at the first lookup and lives until Close, which Open
 * also runs before it touches a new archive.
 */
#include "platform/ZipArchive.h"

#include "platform/ByteSource.h"

#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>

ZipArchive::~ZipArchive()
{
    Close();
}

bool ZipArchive::Open(const std::string& path)
{
    Close();
    int error = 0;
    // Opened here, not by libzip: a FIFO or device named like an archive must
    // neither block the open nor be read for ever.
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0) {
        m_error = DescribeOpenFailure(path, errno);
        return false;
    }
    // libzip takes over the descriptor only when this succeeds. On failure it is still ours and is
    // closed below; after success zip_discard closes it.
    m_zip = zip_fdopen(fd, ZIP_RDONLY, &error);
    if (!m_zip)
        ::close(fd);
    if (!m_zip) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        m_error = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return false;
    }
    return true;
}

void ZipArchive::Close()
{
    // The member handle reads from the archive, so it goes first.
    if (m_file) {
        zip_fclose(m_file);
        m_file = nullptr;
    }
    if (m_zip) {
        zip_discard(m_zip);  // read-only: nothing to write back
        m_zip = nullptr;
    }
    m_index.clear();
    m_indexBuilt = false;
}

int64_t ZipArchive::EntryCount() const
{
    if (!m_zip)
        return 0;
    const zip_int64_t n = zip_get_num_entries(m_zip, 0);
    return n < 0 ? 0 : n;
}

std::string ZipArchive::EntryName(int64_t index) const
{
    if (!m_zip || index < 0)
        return {};
    const char* name = zip_get_name(m_zip, static_cast<zip_uint64_t>(index), 0);
    return name ? std::string(name) : std::string();
}

bool ZipArchive::IsFolder(int64_t index) const
{
    const std::string name = EntryName(index);
    return !name.empty() && name.back() == '/';
}

int64_t ZipArchive::EntrySize(int64_t index) const
{
    if (!m_zip || index < 0)
        return -1;
    zip_stat_t st;
    zip_stat_init(&st);
    // libzip marks in st.valid which fields it filled in; without the size bit st.size means
    // nothing.
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return -1;
    return static_cast<int64_t>(st.size);
}

int64_t ZipArchive::CountFileMembers() const
{
    int64_t count = 0;
    const int64_t n = EntryCount();
    for (int64_t i = 0; i < n; ++i) {
        const std::string name = EntryName(i);
        if (!name.empty() && name.back() != '/')
            ++count;
    }
    return count;
}

std::vector<std::pair<std::string, int64_t>> ZipArchive::FileMemberRefs() const
{
    std::vector<std::pair<std::string, int64_t>> refs;
    std::unordered_map<std::string, int64_t> seen;
    const int64_t n = EntryCount();
    for (int64_t i = 0; i < n; ++i) {
        std::string name = EntryName(i);
        if (name.empty() || name.back() == '/')
            continue;
        // Ranks count from 1 by stored name, before the suffix is added: three members "log" give
        // "log", then "log" with rank 2, then "log" with rank 3.
        const int64_t rank = ++seen[name];
        if (rank > 1)
            name += '\x01' + std::to_string(rank);
        refs.emplace_back(std::move(name), i);
    }
    return refs;
}

std::vector<std::string> ZipArchive::ListFileMembers() const
{
    std::vector<std::string> names;
    for (auto& ref : FileMemberRefs())
        names.push_back(std::move(ref.first));
    return names;
}

int64_t ZipArchive::FindFileMember(const std::string& name) const
{
    // Names are looked up through an index built once per open archive, so
    // reading every member of a large archive stays linear.
    if (!name.empty() && m_zip) {
        if (!m_indexBuilt) {
            m_index.clear();
            // emplace leaves the earlier entry in place should a reference repeat.
            for (auto& ref : FileMemberRefs())
                m_index.emplace(std::move(ref.first), ref.second);
            m_indexBuilt = true;
        }
        const auto found = m_index.find(name);
        return found == m_index.end() ? -1 : found->second;
    }
    // Reached for an empty reference, and also when no archive is open: EntryCount is then 0, the
    // loop does not run and the result is -1.
    const int64_t n = EntryCount();
    for (int64_t i = 0; i < n; ++i) {
        const std::string entry = EntryName(i);
        if (!entry.empty() && entry.back() != '/')
            return i;
    }
    return -1;
}

std::string ZipMemberDisplayName(const std::string& member)
{
    const std::size_t mark = member.find('\x01');
    if (mark == std::string::npos)
        return member;
    return member.substr(0, mark) + " (" + member.substr(mark + 1) + ")";
}

bool ZipArchive::OpenMember(int64_t index)
{
    // The former member is closed and its count, checksum flag and name are reset before anything
    // can fail, so a failed open never shows the state of the member before it.
    if (m_file) {
        zip_fclose(m_file);
        m_file = nullptr;
    }
    m_memberRead = 0;
    m_crcError = false;
    m_memberName.clear();
    if (!m_zip || index < 0)
        return false;
    m_file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (!m_file) {
        m_error = zip_strerror(m_zip);
        return false;
    }
    m_memberName = EntryName(index);
    return true;
}

int64_t ZipArchive::ReadMember(char* buffer, size_t size)
{
    if (!m_file)
        return -1;
    const zip_int64_t n = zip_fread(m_file, buffer, size);
    if (n < 0) {
        // The error object belongs to the member handle, so its text is copied while the handle is
        // open. The flag stays set until the next OpenMember or a later reader of it, which lets
        // CloseMember report a mismatch met here.
        zip_error_t* ze = zip_file_get_error(m_file);
        if (zip_error_code_zip(ze) == ZIP_ER_CRC)
            m_crcError = true;
        m_error = zip_error_strerror(ze);
        return -1;
    }
    m_memberRead += n;
    return n;
}

bool ZipArchive::CloseMember()
{
    if (m_file) {
        // The handle is gone whatever zip_fclose returns. Only a checksum error turns the result
        // false; other codes do not.
        const int rc = zip_fclose(m_file);
        m_file = nullptr;
        if (rc == ZIP_ER_CRC)
            m_crcError = true;
    }
    return !m_crcError;
}
