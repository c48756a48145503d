#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct zip;
struct zip_file;

// A small read-only layer over libzip: open an archive, count, list and find
// its file members (folder entries, whose names end in '/', are left out),
// and read one member in chunks. Member names are compared case-sensitively.
class ZipArchive {
public:
    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens the archive read-only; false (with LastError) when it cannot.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_zip != nullptr; }
    // Closes an open member and the archive. Safe to call twice.
    void Close();

    // Number of entries (folders included); 0 when not open.
    int64_t EntryCount() const;
    // Whether the entry is a folder.
    bool IsFolder(int64_t index) const;
    // Stored name of an entry; empty when the index is bad.
    std::string EntryName(int64_t index) const;
    // Uncompressed size of an entry; -1 when it cannot be read.
    int64_t EntrySize(int64_t index) const;

    // File members that are not folders; 0 when not open.
    int64_t CountFileMembers() const;
    // References of the file members in the archive's order: a member's
    // stored name; a member whose name an earlier member has too is named by
    // its name, the byte 0x01 and its rank among them ("log\x01" "2" for the
    // second), so that every member is read and known on its own.
    std::vector<std::string> ListFileMembers() const;
    // Index of the file member with this reference (see ListFileMembers), or
    // of the first file member when it is empty; -1 when none.
    int64_t FindFileMember(const std::string& name) const;

    // Opens a member for reading (one at a time); false when it cannot.
    bool OpenMember(int64_t index);
    // Reads up to size bytes of the open member: the count read, 0 at its
    // end, -1 on an error (a checksum mismatch included, see CrcError).
    int64_t ReadMember(char* buffer, size_t size);
    // Uncompressed bytes read from the open member so far.
    int64_t MemberBytesRead() const { return m_memberRead; }
    // True when the member's data did not match its checksum.
    bool CrcError() const { return m_crcError; }
    // Name of the member opened last.
    const std::string& MemberName() const { return m_memberName; }
    // Closes the open member. False when libzip reported a checksum error
    // for it (found while reading its end or while closing).
    bool CloseMember();

    const std::string& LastError() const { return m_error; }

private:
    // Every file member's reference with its entry index.
    std::vector<std::pair<std::string, int64_t>> FileMemberRefs() const;

    zip* m_zip = nullptr;
    zip_file* m_file = nullptr;
    std::string m_memberName;
    int64_t m_memberRead = 0;
    bool m_crcError = false;
    std::string m_error;
    mutable std::unordered_map<std::string, int64_t> m_index;  // file member name -> entry
    mutable bool m_indexBuilt = false;
};

// A member reference as people read it: "log (2)" for the second member
// named "log"; a stored name as it stands.
std::string ZipMemberDisplayName(const std::string& member);
