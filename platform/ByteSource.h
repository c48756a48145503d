#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ZipArchive;

// A sequential stream of bytes from a file: plain, gzip, bzip2 or one member
// of a ZIP archive. Each source closes what it holds when destroyed.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to size bytes: the count read, 0 at the regular end of the
    // data, -1 on an error (I/O error, corrupt or truncated compressed data).
    // After -1 every further call gives -1 too.
    virtual int64_t Read(char* buffer, size_t size) = 0;
    // Progress position: for compressed files the position in the compressed
    // file, for ZIP members the uncompressed bytes read, else the file offset.
    virtual int64_t Position() const = 0;
    // Moves to a byte offset of the data, so that the next Read starts there
    // and Position gives it. Only a plain file can: the others answer false
    // and stay where they were.
    virtual bool Seek(int64_t /*offset*/) { return false; }
    // Where Position stands at the data's end, when the source knows it
    // before reading them (data kept from an earlier reading); else -1.
    virtual int64_t EndPosition() const { return -1; }
    // Releases the source; idempotent. False when a checksum error of the
    // data was found (ZIP members).
    virtual bool Close() = 0;
    // Why the last Read failed.
    const std::string& ErrorText() const { return m_error; }

protected:
    std::string m_error;
};

// Opens a file for reading without blocking on a FIFO or a device and only
// when it is a regular file (its descriptor is then blocking again). -1 with
// errno otherwise (EINVAL for a file that is not a regular one).
int OpenRegularFileForReading(const std::string& path);
// True when the path (links followed) names a regular file.
bool IsRegularFile(const std::string& path);
// What a path that exists but is no regular file is ("a named pipe (FIFO)",
// "a character device", a symbolic link in a loop of links, ...); empty for a
// regular file, a missing path or a link to a missing file.
std::string NonRegularFileKind(const std::string& path);
// True when the path is a symbolic link whose target does not exist (or is
// a loop of links).
bool IsDanglingLink(const std::string& path);
// Why opening a file for reading failed with `error` (an errno value), as a
// sentence: what the path is when it is no regular file, else the system's
// text of the error.
std::string DescribeOpenFailure(const std::string& path, int error);

// Each returns null when the file cannot be opened (see OpenRegularFileForReading).
std::unique_ptr<ByteSource> OpenPlainSource(const std::string& path);
std::unique_ptr<ByteSource> OpenGzipSource(const std::string& path);
std::unique_ptr<ByteSource> OpenBzip2Source(const std::string& path);
// Reads the member that is open in the archive. A source that owns the
// archive alone closes it with the member; one that shares it (the archive's
// other members are read next) closes only the member.
std::unique_ptr<ByteSource> MakeZipMemberSource(std::shared_ptr<ZipArchive> archive);

// The bytes that gzip, bzip2 and ZIP member sources have handed out in this
// process so far: how much packed data was unpacked (diagnostics, tests).
int64_t UnpackedByteCount();
