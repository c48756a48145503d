#include "platform/StorageContainer.h"
#include "platform/StagedFile.h"
#include "platform/StarMask.h"

#include <sqlite3.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

// Marks our files; "NVLC".
constexpr int32_t kApplicationId = 0x4E564C43;
// Version 2 carries a check sum in every chunk and one over the whole entry
// table (meta key "entries"). Files of version 1 stay readable as they are and
// gain the check sums when a writer opens them.
constexpr int32_t kFormatVersion = 2;
constexpr int32_t kUncheckedFormatVersion = 1;

const char* const kSchema =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value BLOB) WITHOUT ROWID;"
    "CREATE TABLE entries(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,"
    " folder INTEGER NOT NULL, size INTEGER NOT NULL DEFAULT 0, UNIQUE(parent, name));"
    "CREATE TABLE chunks(entry INTEGER NOT NULL, seq INTEGER NOT NULL, data BLOB NOT NULL,"
    " sum INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(entry, seq)) WITHOUT ROWID;";

// What a version 1 file needs to become a version 2 one; the new sums are
// filled in by the SQL function nvl_chunk_sum in the same transaction.
const char* const kUpgradeSchema =
    "ALTER TABLE chunks ADD COLUMN sum INTEGER NOT NULL DEFAULT 0;"
    "UPDATE chunks SET sum=nvl_chunk_sum(entry, seq, data);";

void PutLe64(uint8_t* out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Check sum of one chunk: its owner and place are covered as well as its
// bytes, so a chunk moved to another stream or position is caught too.
int64_t ChunkSum(int64_t entry, int64_t seq, const uint8_t* data, size_t n)
{
    uint8_t head[16];
    PutLe64(head, static_cast<uint64_t>(entry));
    PutLe64(head + 8, static_cast<uint64_t>(seq));
    uLong crc = crc32(0L, head, sizeof head);
    // crc32 takes at most UINT_MAX bytes per call; chunks are far smaller.
    crc = crc32(crc, data, static_cast<uInt>(n));
    return static_cast<int64_t>(crc);
}

void ChunkSumFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    const void* data = sqlite3_value_blob(args[2]);
    const int n = sqlite3_value_bytes(args[2]);
    sqlite3_result_int64(context, ChunkSum(sqlite3_value_int64(args[0]), sqlite3_value_int64(args[1]),
                                           static_cast<const uint8_t*>(data), data ? size_t(n) : 0));
}

// Check sum of one row of the entry table.
uint32_t EntryRowSum(int64_t id, int64_t parent, const void* name, int nameLength, int64_t folder, int64_t size)
{
    uint8_t head[32];
    PutLe64(head, static_cast<uint64_t>(id));
    PutLe64(head + 8, static_cast<uint64_t>(parent));
    PutLe64(head + 16, static_cast<uint64_t>(folder));
    PutLe64(head + 24, static_cast<uint64_t>(size));
    uLong crc = crc32(0L, head, sizeof head);
    if (name && nameLength > 0)
        crc = crc32(crc, static_cast<const Bytef*>(name), static_cast<uInt>(nameLength));
    return static_cast<uint32_t>(crc);
}

std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

class Stmt {
public:
    Stmt() = default;
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    int Prepare(sqlite3* db, const char* sql)
    {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    }
    void Finalize()
    {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    sqlite3_stmt* Get() { return m_stmt; }
    // Resets the statement (bindings stay) so it can run again.
    void Reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Resets a statement when the scope ends, whatever happens.
struct ResetGuard {
    explicit ResetGuard(Stmt& s) : stmt(s) {}
    ~ResetGuard() { stmt.Reset(); }
    Stmt& stmt;
};


// ---------------------------------------------------------------------------
// Writes gathered into runs, reads through a window
//
// A cache file is written in small pages, each of which SQLite hands the
// system in a call of its own: a large save makes a great many calls. A
// database file goes through this shim of the system's file layer, which
// gathers a writer's writes that follow each other into one run and hands
// the run over in one call. The bytes that reach the file and their order
// are the same; a run is handed over before anything reads it, measures,
// truncates, syncs, unlocks or closes the file, and a failure is kept and
// reported again to whoever asks (kFlushWrites, with the system's error
// number).
//
// Reads of the database file go the other way: SQLite asks for one small
// page at a time, most of them one after another (a stream's chunks lie in
// the order they were written), so each read that misses fetches a window of
// the file in one call and the pages that follow are copied from it. The
// window is dropped whenever the file may have changed under it: a write
// over it, a truncate, a lock taken or given up.

// The system's file layer takes less than 128 KiB in one write.
constexpr std::size_t kRunBytes = 64 * 1024;
constexpr std::size_t kWindowBytes = 64 * 1024;
// A file control (SQLite's numbers are small) that hands the gathered run
// over and tells whether every write so far reached the file.
constexpr int kFlushWrites = 0x4E564C01;

struct GatheringFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool gather;
    int failure;  // the first failure to hand a run over; SQLITE_OK until then
    int failureErrno;  // what the system said of it
    unsigned char* run;
    sqlite3_int64 runStart;
    std::size_t runLength;
    bool readAhead;  // the main database file: reads come through the window
    unsigned char* window;
    sqlite3_int64 windowStart;
    std::size_t windowLength;  // 0: no window
};

void DropWindow(GatheringFile* f)
{
    f->windowLength = 0;
}

bool Overlaps(sqlite3_int64 start, std::size_t length, sqlite3_int64 otherStart, std::size_t otherLength)
{
    return length > 0 && otherLength > 0 && start < otherStart + static_cast<sqlite3_int64>(otherLength) &&
           otherStart < start + static_cast<sqlite3_int64>(length);
}

sqlite3_vfs* RealVfs(sqlite3_vfs* vfs)
{
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int HandOver(GatheringFile* f)
{
    if (f->runLength == 0)
        return f->failure;
    const std::size_t n = f->runLength;
    f->runLength = 0;
    const int rc = f->real->pMethods->xWrite(f->real, f->run, static_cast<int>(n), f->runStart);
    if (rc != SQLITE_OK && f->failure == SQLITE_OK) {
        f->failure = rc;
        f->failureErrno = errno;
    }
    return f->failure;
}

GatheringFile* AsGathering(sqlite3_file* file)
{
    return reinterpret_cast<GatheringFile*>(file);
}

int GatherClose(sqlite3_file* file)
{
    GatheringFile* f = AsGathering(file);
    const int handed = HandOver(f);
    const int rc = f->real->pMethods->xClose(f->real);
    sqlite3_free(f->run);
    f->run = nullptr;
    sqlite3_free(f->window);
    f->window = nullptr;
    return handed != SQLITE_OK ? handed : rc;
}

int GatherRead(sqlite3_file* file, void* out, int n, sqlite3_int64 offset)
{
    GatheringFile* f = AsGathering(file);
    const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (Overlaps(offset, size, f->runStart, f->runLength)) {
        const int rc = HandOver(f);
        if (rc != SQLITE_OK)
            return rc;
    }
    if (!f->readAhead || size == 0 || size >= kWindowBytes || offset < 0)
        return f->real->pMethods->xRead(f->real, out, n, offset);
    if (f->windowLength > 0 && offset >= f->windowStart &&
        offset + static_cast<sqlite3_int64>(size) <= f->windowStart + static_cast<sqlite3_int64>(f->windowLength)) {
        std::memcpy(out, f->window + (offset - f->windowStart), size);
        return SQLITE_OK;
    }
    if (!f->window)
        f->window = static_cast<unsigned char*>(sqlite3_malloc64(kWindowBytes));
    f->windowLength = 0;
    // Gathered writes the window would cover reach the file first, or the
    // window would hold what those pages said before.
    if (f->window && Overlaps(offset, kWindowBytes, f->runStart, f->runLength)) {
        const int rc = HandOver(f);
        if (rc != SQLITE_OK)
            return rc;
    }
    if (f->window &&
        f->real->pMethods->xRead(f->real, f->window, static_cast<int>(kWindowBytes), offset) == SQLITE_OK) {
        f->windowStart = offset;
        f->windowLength = kWindowBytes;
        std::memcpy(out, f->window, size);
        return SQLITE_OK;
    }
    // Near the file's end (a short read) or on any failure the page is read
    // as asked, so SQLite gets the answer it would have had.
    return f->real->pMethods->xRead(f->real, out, n, offset);
}

int GatherWrite(sqlite3_file* file, const void* data, int n, sqlite3_int64 offset)
{
    GatheringFile* f = AsGathering(file);
    if (Overlaps(offset, n > 0 ? static_cast<std::size_t>(n) : 0, f->windowStart, f->windowLength))
        DropWindow(f);
    if (!f->gather)
        return f->real->pMethods->xWrite(f->real, data, n, offset);
    if (f->failure != SQLITE_OK)
        return f->failure;
    const std::size_t size = static_cast<std::size_t>(n);
    if (f->runLength > 0 && offset == f->runStart + static_cast<sqlite3_int64>(f->runLength) &&
        f->runLength + size <= kRunBytes) {
        std::memcpy(f->run + f->runLength, data, size);
        f->runLength += size;
        return SQLITE_OK;
    }
    int rc = HandOver(f);
    if (rc != SQLITE_OK)
        return rc;
    if (size >= kRunBytes)
        return f->real->pMethods->xWrite(f->real, data, n, offset);
    if (!f->run) {
        f->run = static_cast<unsigned char*>(sqlite3_malloc64(kRunBytes));
        if (!f->run)
            return f->real->pMethods->xWrite(f->real, data, n, offset);
    }
    std::memcpy(f->run, data, size);
    f->runStart = offset;
    f->runLength = size;
    return SQLITE_OK;
}

int GatherTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    GatheringFile* f = AsGathering(file);
    DropWindow(f);
    const int rc = HandOver(f);
    return rc != SQLITE_OK ? rc : f->real->pMethods->xTruncate(f->real, size);
}

int GatherSync(sqlite3_file* file, int flags)
{
    GatheringFile* f = AsGathering(file);
    const int rc = HandOver(f);
    return rc != SQLITE_OK ? rc : f->real->pMethods->xSync(f->real, flags);
}

int GatherFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    GatheringFile* f = AsGathering(file);
    const int rc = HandOver(f);
    return rc != SQLITE_OK ? rc : f->real->pMethods->xFileSize(f->real, size);
}

int GatherLock(sqlite3_file* file, int level)
{
    GatheringFile* f = AsGathering(file);
    DropWindow(f);
    return f->real->pMethods->xLock(f->real, level);
}

int GatherUnlock(sqlite3_file* file, int level)
{
    // Another connection may read the file once the lock is gone.
    GatheringFile* f = AsGathering(file);
    DropWindow(f);
    HandOver(f);
    return f->real->pMethods->xUnlock(f->real, level);
}

int GatherCheckReservedLock(sqlite3_file* file, int* out)
{
    GatheringFile* f = AsGathering(file);
    return f->real->pMethods->xCheckReservedLock(f->real, out);
}

int GatherFileControl(sqlite3_file* file, int op, void* arg)
{
    GatheringFile* f = AsGathering(file);
    const int rc = HandOver(f);
    if (op == kFlushWrites) {
        if (rc != SQLITE_OK && arg)
            *static_cast<int*>(arg) = f->failureErrno;
        return rc;
    }
    return f->real->pMethods->xFileControl(f->real, op, arg);
}

int GatherSectorSize(sqlite3_file* file)
{
    GatheringFile* f = AsGathering(file);
    return f->real->pMethods->xSectorSize(f->real);
}

int GatherDeviceCharacteristics(sqlite3_file* file)
{
    GatheringFile* f = AsGathering(file);
    return f->real->pMethods->xDeviceCharacteristics(f->real);
}

// Version 1: no shared memory (no write-ahead log) and no memory-mapped
// pages, which would bypass the run.
const sqlite3_io_methods kGatherMethods = {
    1,
    GatherClose,
    GatherRead,
    GatherWrite,
    GatherTruncate,
    GatherSync,
    GatherFileSize,
    GatherLock,
    GatherUnlock,
    GatherCheckReservedLock,
    GatherFileControl,
    GatherSectorSize,
    GatherDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int GatherOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    GatheringFile* f = AsGathering(file);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->gather = (flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_READWRITE);
    f->failure = SQLITE_OK;
    f->failureErrno = 0;
    f->run = nullptr;
    f->runStart = 0;
    f->runLength = 0;
    f->readAhead = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    f->window = nullptr;
    f->windowStart = 0;
    f->windowLength = 0;
    sqlite3_vfs* real = RealVfs(vfs);
    const int rc = real->xOpen(real, name, f->real, flags, outFlags);
    if (f->real->pMethods)
        f->base.pMethods = &kGatherMethods;
    return rc;
}

// The name of the shim's file layer; null when it could not be set up (the
// system's own is used then).
const char* GatheringVfsName()
{
    static const char* const name = []() -> const char* {
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        if (!real)
            return nullptr;
        static sqlite3_vfs vfs{};
        vfs.iVersion = 1;
        vfs.szOsFile = static_cast<int>(sizeof(GatheringFile)) + real->szOsFile;
        vfs.mxPathname = real->mxPathname;
        vfs.zName = "nvl-gathering";
        vfs.pAppData = real;
        vfs.xOpen = GatherOpen;
        vfs.xDelete = [](sqlite3_vfs* v, const char* n, int sync) { return RealVfs(v)->xDelete(RealVfs(v), n, sync); };
        vfs.xAccess = [](sqlite3_vfs* v, const char* n, int flags, int* out) {
            return RealVfs(v)->xAccess(RealVfs(v), n, flags, out);
        };
        vfs.xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* out) {
            return RealVfs(v)->xFullPathname(RealVfs(v), n, size, out);
        };
        vfs.xDlOpen = [](sqlite3_vfs* v, const char* n) { return RealVfs(v)->xDlOpen(RealVfs(v), n); };
        vfs.xDlError = [](sqlite3_vfs* v, int size, char* out) { RealVfs(v)->xDlError(RealVfs(v), size, out); };
        vfs.xDlSym = [](sqlite3_vfs* v, void* handle, const char* symbol) {
            return RealVfs(v)->xDlSym(RealVfs(v), handle, symbol);
        };
        vfs.xDlClose = [](sqlite3_vfs* v, void* handle) { RealVfs(v)->xDlClose(RealVfs(v), handle); };
        vfs.xRandomness = [](sqlite3_vfs* v, int size, char* out) { return RealVfs(v)->xRandomness(RealVfs(v), size, out); };
        vfs.xSleep = [](sqlite3_vfs* v, int micro) { return RealVfs(v)->xSleep(RealVfs(v), micro); };
        vfs.xCurrentTime = [](sqlite3_vfs* v, double* out) { return RealVfs(v)->xCurrentTime(RealVfs(v), out); };
        vfs.xGetLastError = [](sqlite3_vfs* v, int size, char* out) {
            return RealVfs(v)->xGetLastError ? RealVfs(v)->xGetLastError(RealVfs(v), size, out) : 0;
        };
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? vfs.zName : nullptr;
    }();
    return name;
}

} // namespace

struct StorageContainer::Impl {
    sqlite3* db = nullptr;
    Mode mode = Mode::ReadOnly;
    std::string path;       // the cache file
    std::string buildPath;  // the file being built (mode Create); empty otherwise
    int lockFd = -1;        // flock on the database file being used
    int oldFd = -1;         // flock on the file that a new build replaces
    bool doomed = false;
    // What doomed the transaction, as the failing call said it: later refusals
    // repeat it, so the caller learns the cause ("No space left on device")
    // rather than only that the session is lost.
    std::string doomCause;
    bool inSavepoint = false;
    bool doomedBeforeSavepoint = false;
    bool checked = true;  // the file carries check sums (version 2)
    // Folders met so far by path. Folders are never deleted; only a rollback
    // can make one vanish, and it empties this map.
    std::unordered_map<std::string, int64_t> folderIds;

    Stmt findEntry;     // parent, name -> id, folder
    Stmt insertEntry;   // parent, name, folder
    Stmt deleteEntry;   // id
    Stmt deleteChunks;  // entry
    Stmt listEntries;   // parent -> name, folder
    Stmt listRange;     // parent, from, to -> name, folder
    Stmt entrySize;     // id -> size
    Stmt addSize;       // size, id
    Stmt lastChunk;     // entry -> seq, length(data) of its last chunk
    Stmt insertChunk;   // entry, seq, data
    Stmt readChunk;     // entry, seq -> data
    Stmt deleteChunk;   // entry, seq

    void FinalizeAll()
    {
        for (Stmt* s : {&findEntry, &insertEntry, &deleteEntry, &deleteChunks, &listEntries, &listRange,
                        &entrySize, &addSize, &lastChunk, &insertChunk, &readChunk, &deleteChunk})
            s->Finalize();
    }
};

namespace {

int MapSqliteCode(int rc)
{
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return kStorageSharingViolation;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
        return kStorageCorrupted;
    case SQLITE_CANTOPEN:
        return kStorageIoError;
    default:
        return kStorageIoError;
    }
}

std::string CorruptedText()
{
    return "Storage file corrupted";
}

// What stands at a name the storage uses when it is a symbolic link (empty
// when it is none): a loop of links is said to be one, since "does not
// exist" would send the user looking for a file rather than at the link.
std::string DescribeLinkAt(const std::string& name)
{
    struct stat there{};
    if (::lstat(name.c_str(), &there) != 0 || !S_ISLNK(there.st_mode))
        return {};
    if (::stat(name.c_str(), &there) != 0 && errno == ELOOP)
        return name + " is a symbolic link that cannot be followed (a loop of links, or too many links in a row)";
    return name + " is a symbolic link";
}

// Refuses the file when a link stands at its name or at a name beside it
// that SQLite reads or writes (journal, write-ahead log, shared memory).
// None is followed, and the file is not taken for missing either: a writer
// would build a new file and rename it over the link, and the hits kept in
// the file the link leads to would be lost without a word. The user learns
// which link stands in the way; the link and whatever it leads to stay.
void RefuseLinks(const std::string& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const std::string what = DescribeLinkAt(path + suffix);
        if (!what.empty())
            throw StorageError(kStorageIoError, "Cannot open storage file " + path + ": " + what);
    }
}

// Takes a non-blocking flock on a path and makes sure the locked file is still
// the one that the path names (a writer of mode Create may rename a new file
// over it meanwhile). Returns the descriptor, -1 when the file does not exist.
int LockPath(const std::string& path, bool exclusive, bool create)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        // No link is followed: one planted at the cache file (or at the new
        // file being built) must not lead the writer to another file.
        int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;
        if (create) {
            // The new file is always made afresh, exclusively: whatever stands
            // at its name is taken away first when nobody holds it.
            struct stat there{};
            if (::lstat(path.c_str(), &there) == 0) {
                if (S_ISLNK(there.st_mode)) {
                    ::unlink(path.c_str());
                } else {
                    int old = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
                    if (old >= 0) {
                        if (::flock(old, LOCK_EX | LOCK_NB) != 0) {
                            ::close(old);
                            throw StorageError(kStorageSharingViolation,
                                               "The storage file is used by another process");
                        }
                        ::unlink(path.c_str());
                        ::close(old);
                    }
                }
            }
            flags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
        }
        int fd = ::open(path.c_str(), flags, 0600);
        if (fd < 0) {
            if (create && errno == EEXIST)
                continue;
            if (errno == ENOENT)
                return -1;
            // A link put at the name since Open looked is refused as one
            // found there at once.
            if (errno == ELOOP && !create) {
                const int error = errno;
                if (const std::string what = DescribeLinkAt(path); !what.empty())
                    throw StorageError(kStorageIoError, "Cannot open storage file " + path + ": " + what);
                errno = error;
            }
            throw StorageError(errno == EACCES ? kStorageSharingViolation : kStorageIoError,
                               "Cannot open storage file " + path + ": " + std::strerror(errno));
        }
        if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK)
                throw StorageError(kStorageSharingViolation, "The storage file is used by another process");
            throw StorageError(kStorageIoError, "Cannot lock storage file " + path + ": " + std::strerror(err));
        }
        struct stat held{}, named{};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
        if (!create && ::stat(path.c_str(), &named) != 0 && errno == ENOENT)
            return -1;
    }
    throw StorageError(kStorageSharingViolation, "The storage file is used by another process");
}

// The path of a storage file whose folder part holds no link. The file's own
// folder must be a real folder: a link planted in its place is refused
// rather than followed, so the cache and everything beside it (journal, new
// file, lock) stay where they belong. The folders above it are the user's
// layout (a home or data folder reached through a link, a cache folder moved
// to another disk and linked back) and are followed. SQLite, told to follow
// no link, then meets only a link planted at the file's own name or beside it.
// A missing folder leaves the path as it is; opening it says what is wrong.
std::string ResolveStorageFolder(const std::string& path)
{
    std::string folder, name;
    SplitFolderAndName(path, folder, name);
    const int fd = OpenFolderNoFollow(folder);
    if (fd < 0) {
        struct stat there{};
        if (::lstat(folder.c_str(), &there) == 0 && S_ISLNK(there.st_mode))
            throw StorageError(kStorageIoError,
                               "Cannot open storage file " + path + ": the folder " + folder + " is a symbolic link");
        return path;
    }
    char* real = name.empty() ? nullptr : ::realpath(folder.c_str(), nullptr);
    struct stat held{}, named{};
    const bool same = real && ::fstat(fd, &held) == 0 && ::stat(real, &named) == 0 && held.st_dev == named.st_dev &&
                      held.st_ino == named.st_ino;
    ::close(fd);
    std::string resolved = same ? std::string(real) : std::string();
    std::free(real);
    if (name.empty())
        return path;
    if (!same)
        throw StorageError(kStorageIoError, "Cannot open storage file " + path + ": its folder " + folder +
                                                " changed while it was being opened");
    return (resolved == "/" ? std::string() : resolved) + "/" + name;
}

// A writer that died leaves its journal behind, and a read-only connection may
// not play it back. Readers only get here while no writer holds the file, so
// the journal is stale: a short read-write connection restores the last
// committed state. When that fails the reader's own open reports the problem.
void RollBackHotJournal(const std::string& path)
{
    struct stat st{};
    if (::stat((path + "-journal").c_str(), &st) != 0 || st.st_size == 0)
        return;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) == SQLITE_OK) {
        // Two readers may meet the same journal; one plays it back, the other waits.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
}

void SyncFolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// StorageContainer

StorageContainer::StorageContainer() : m_impl(std::make_unique<Impl>()) {}

StorageContainer::~StorageContainer()
{
    Abandon();
}

bool StorageContainer::IsOpen() const
{
    return m_impl->db != nullptr;
}

bool StorageContainer::IsReadOnly() const
{
    return m_impl->mode == Mode::ReadOnly;
}

std::string StorageContainer::FailureCause(int rc, int callErrno) const
{
    // A failing write names what the system said ("No space left on device")
    // rather than SQLite's summary of it.
    const int primary = rc & 0xFF;
    if (primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN) {
        int error = m_impl->db ? sqlite3_system_errno(m_impl->db) : 0;
        // SQLite does not keep the system's error for every path (a failing
        // commit); what the failing call left in errno is the next best.
        if (error == 0 && (callErrno == ENOSPC || callErrno == EFBIG || callErrno == EDQUOT || callErrno == EIO ||
                           callErrno == EROFS || callErrno == EACCES))
            error = callErrno;
        if (error != 0)
            return std::strerror(error);
    }
    return sqlite3_errstr(rc);
}

std::string StorageContainer::LostText(const char* fallback) const
{
    return m_impl->doomCause.empty() ? std::string(fallback) : m_impl->doomCause;
}

void StorageContainer::RequireOpen() const
{
    if (!m_impl->db)
        throw StorageError(kStorageInvalidArgument, "The storage is not open");
}

void StorageContainer::RequireWriter() const
{
    RequireOpen();
    if (m_impl->mode == Mode::ReadOnly)
        throw StorageError(kStorageReadOnly, "The storage is open read-only");
}

void StorageContainer::RequireLiveTransaction()
{
    RequireWriter();
    Impl& d = *m_impl;
    // After a failure SQLite may have rolled the whole transaction back by
    // itself; a change made now would be committed on its own at once. Nothing
    // more is written in a session that can no longer be kept.
    if (sqlite3_get_autocommit(d.db))
        d.doomed = true;
    if (d.doomed)
        throw StorageError(kStorageTransactionLost,
                           LostText("The storage file cannot be changed any more after an earlier failure"));
}

void StorageContainer::Fail(int rc, const char* what, bool mutation)
{
    const int callErrno = errno;
    int code = MapSqliteCode(rc);
    std::string text =
        code == kStorageCorrupted ? CorruptedText() : std::string(what) + ": " + FailureCause(rc, callErrno);
    if (mutation || code == kStorageCorrupted || (m_impl->db && sqlite3_get_autocommit(m_impl->db))) {
        if (!m_impl->doomed)
            m_impl->doomCause = text;
        m_impl->doomed = true;
    }
    throw StorageError(code, text);
}

void StorageContainer::CloseAll() noexcept
{
    Impl& d = *m_impl;
    d.FinalizeAll();
    if (d.db) {
        sqlite3_close_v2(d.db);
        d.db = nullptr;
    }
    // The locks go only after SQLite let go of the file: closing any descriptor of
    // a file drops the process's POSIX locks on it, SQLite's included.
    if (d.lockFd >= 0)
        ::close(d.lockFd);
    if (d.oldFd >= 0)
        ::close(d.oldFd);
    d.lockFd = d.oldFd = -1;
    if (!d.buildPath.empty()) {
        ::unlink(d.buildPath.c_str());
        ::unlink((d.buildPath + "-journal").c_str());
    }
    d.buildPath.clear();
    d.path.clear();
    d.doomed = false;
    d.doomCause.clear();
    d.inSavepoint = false;
    d.folderIds.clear();
    m_logo.clear();
}

void StorageContainer::Abandon() noexcept
{
    if (m_impl->db && !sqlite3_get_autocommit(m_impl->db))
        sqlite3_exec(m_impl->db, "ROLLBACK", nullptr, nullptr, nullptr);
    CloseAll();
}

void StorageContainer::Open(const std::string& requestedPath, Mode mode, const Settings& settings)
{
    if (IsOpen())
        throw StorageError(kStorageInvalidArgument, "The storage is already open");
    if (requestedPath.empty())
        throw StorageError(kStorageInvalidArgument, "The storage file name is empty");
    const std::string path = ResolveStorageFolder(requestedPath);
    // SQLite never follows a link at a journal, and takes one whose target is
    // not empty for a journal to play back; one at the write-ahead log makes
    // it look for a log it cannot open. Either way the file could not be used.
    RefuseLinks(path);
    Impl& d = *m_impl;
    d.mode = mode;
    d.path = path;
    try {
        bool fresh = false;
        bool upgraded = false;
        d.checked = true;
        std::string dbPath = path;
        if (mode == Mode::ReadOnly) {
            d.lockFd = LockPath(path, false, false);
            if (d.lockFd < 0)
                throw StorageError(kStorageFileNotFound, "Storage file does not exist.");
            RollBackHotJournal(path);
        } else {
            d.oldFd = LockPath(path, true, false);
            if (mode == Mode::Create || d.oldFd < 0) {
                // A new file is built beside the old one and renamed over it at
                // Commit, so a crash never leaves a half-made file at the path.
                fresh = true;
                dbPath = path + ".new";
                d.lockFd = LockPath(dbPath, true, true);
                d.buildPath = dbPath;
                ::unlink((dbPath + "-journal").c_str());
                if (::ftruncate(d.lockFd, 0) != 0)
                    throw StorageError(kStorageIoError, "Cannot create storage file " + dbPath + ": " +
                                                            std::strerror(errno));
            } else {
                d.lockFd = d.oldFd;
                d.oldFd = -1;
            }
        }

        int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOFOLLOW;
        int rc = sqlite3_open_v2(dbPath.c_str(), &d.db, flags, GatheringVfsName());
        if (rc != SQLITE_OK)
            Fail(rc, "Cannot open storage file", false);
        sqlite3_extended_result_codes(d.db, 1);
        sqlite3_busy_timeout(d.db, 0);

        auto exec = [&](const char* sql, const char* what) {
            int r = sqlite3_exec(d.db, sql, nullptr, nullptr, nullptr);
            if (r != SQLITE_OK)
                Fail(r, what, false);
        };
        auto pragmaInt = [&](const char* sql) -> int64_t {
            Stmt s;
            int r = s.Prepare(d.db, sql);
            if (r != SQLITE_OK)
                Fail(r, "Cannot read storage file", false);
            r = sqlite3_step(s.Get());
            if (r != SQLITE_ROW)
                Fail(r == SQLITE_DONE ? SQLITE_CORRUPT : r, "Cannot read storage file", false);
            return sqlite3_column_int64(s.Get(), 0);
        };

        exec("PRAGMA cache_size=-16384", "Cannot set up storage file");
        if (fresh) {
            int pageSize = settings.pageSize;
            if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
                pageSize = 4096;
            // The new file is thrown away on any failure, so it needs no journal on
            // disk; Commit makes it durable with fsync before the rename.
            std::string setup = "PRAGMA page_size=" + std::to_string(pageSize) +
                                ";PRAGMA journal_mode=MEMORY;PRAGMA synchronous=OFF;"
                                "PRAGMA application_id=" + std::to_string(kApplicationId) +
                                ";PRAGMA user_version=" + std::to_string(kFormatVersion);
            exec(setup.c_str(), "Cannot create storage file");
            exec("BEGIN IMMEDIATE", "Cannot create storage file");
            exec(kSchema, "Cannot create storage file");
            Stmt logo;
            int r = logo.Prepare(d.db, "INSERT INTO meta(key, value) VALUES('logo', ?1)");
            if (r == SQLITE_OK)
                r = sqlite3_bind_text(logo.Get(), 1, settings.logo.data(), int(settings.logo.size()), SQLITE_STATIC);
            if (r == SQLITE_OK)
                r = sqlite3_step(logo.Get());
            if (r != SQLITE_DONE)
                Fail(r, "Cannot create storage file", true);
            m_logo = settings.logo;
        } else {
            exec("PRAGMA journal_mode=DELETE", "Cannot open storage file");
            // The transaction starts here and ends at Commit: a reader sees one
            // state throughout, a writer's changes appear all at once.
            exec(mode == Mode::ReadOnly ? "BEGIN" : "BEGIN IMMEDIATE", "Cannot open storage file");
            if (pragmaInt("PRAGMA application_id") != kApplicationId)
                throw StorageError(kStorageCorrupted, CorruptedText());
            int64_t version = pragmaInt("PRAGMA user_version");
            // The marker alone never turns the check sums off: a file whose
            // chunks carry sums is verified whatever its marker says (a marker
            // changed to the old version would otherwise hide damage), and a
            // writer puts the marker right again.
            const bool carriesSums =
                version == kUncheckedFormatVersion &&
                pragmaInt("SELECT count(*) FROM pragma_table_info('chunks') WHERE name='sum'") != 0;
            if (carriesSums) {
                if (mode != Mode::ReadOnly)
                    exec(("PRAGMA user_version=" + std::to_string(kFormatVersion)).c_str(),
                         "Cannot open storage file");
                version = kFormatVersion;
            }
            if (version == kUncheckedFormatVersion && mode != Mode::ReadOnly) {
                // Check sums are added within the writer's transaction: they
                // are kept only when everything else of the session is.
                if (sqlite3_create_function(d.db, "nvl_chunk_sum", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                            ChunkSumFunction, nullptr, nullptr) != SQLITE_OK)
                    Fail(SQLITE_ERROR, "Cannot open storage file", false);
                int r = sqlite3_exec(d.db, kUpgradeSchema, nullptr, nullptr, nullptr);
                if (r != SQLITE_OK)
                    Fail(r, "Cannot open storage file", true);
                exec(("PRAGMA user_version=" + std::to_string(kFormatVersion)).c_str(), "Cannot open storage file");
                d.checked = true;
                upgraded = true;
            } else if (version == kUncheckedFormatVersion) {
                d.checked = false;
            } else if (version == kFormatVersion) {
                d.checked = true;
            } else {
                throw StorageError(kStorageCorrupted, CorruptedText());
            }
            Stmt logo;
            if (logo.Prepare(d.db, "SELECT value FROM meta WHERE key='logo'") != SQLITE_OK)
                throw StorageError(kStorageCorrupted, CorruptedText());
            int r = sqlite3_step(logo.Get());
            if (r == SQLITE_ROW) {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(logo.Get(), 0));
                m_logo = text ? text : "";
            } else if (r != SQLITE_DONE) {
                Fail(r, "Cannot read storage file", false);
            }
        }

        struct {
            Stmt* stmt;
            const char* sql;
        } statements[] = {
            {&d.findEntry, "SELECT id, folder FROM entries WHERE parent=?1 AND name=?2"},
            {&d.insertEntry, "INSERT INTO entries(parent, name, folder) VALUES(?1, ?2, ?3)"},
            {&d.deleteEntry, "DELETE FROM entries WHERE id=?1"},
            {&d.deleteChunks, "DELETE FROM chunks WHERE entry=?1"},
            {&d.listEntries, "SELECT name, folder FROM entries WHERE parent=?1 ORDER BY name"},
            {&d.listRange, "SELECT name, folder FROM entries WHERE parent=?1 AND name>=?2 AND name<?3 ORDER BY name"},
            {&d.entrySize, "SELECT size FROM entries WHERE id=?1"},
            {&d.addSize, "UPDATE entries SET size=size+?1 WHERE id=?2"},
            {&d.lastChunk, "SELECT seq, length(data) FROM chunks WHERE entry=?1 ORDER BY seq DESC LIMIT 1"},
            // A file without sums is only ever read (a writer adds them first).
            {&d.insertChunk, d.checked ? "INSERT INTO chunks(entry, seq, data, sum) VALUES(?1, ?2, ?3, ?4)"
                                       : "INSERT INTO chunks(entry, seq, data) VALUES(?1, ?2, ?3)"},
            {&d.readChunk, d.checked ? "SELECT data, sum FROM chunks WHERE entry=?1 AND seq=?2"
                                     : "SELECT data, NULL FROM chunks WHERE entry=?1 AND seq=?2"},
            {&d.deleteChunk, "DELETE FROM chunks WHERE entry=?1 AND seq=?2"},
        };
        for (auto& s : statements) {
            int r = s.stmt->Prepare(d.db, s.sql);
            if (r != SQLITE_OK) {
                // Missing tables or columns: not a file of ours.
                if ((r & 0xFF) == SQLITE_ERROR)
                    throw StorageError(kStorageCorrupted, CorruptedText());
                Fail(r, "Cannot open storage file", false);
            }
        }
        if (d.checked && !fresh && !upgraded)
            VerifyEntries();
        d.doomed = false;
    } catch (...) {
        Abandon();
        throw;
    }
}

void StorageContainer::Commit()
{
    RequireOpen();
    Impl& d = *m_impl;
    if (d.mode == Mode::ReadOnly) {
        Abandon();
        return;
    }
    if (d.doomed || sqlite3_get_autocommit(d.db)) {
        const std::string text = LostText("The changes to the storage file were undone after an earlier failure");
        Abandon();
        throw StorageError(kStorageTransactionLost, text);
    }
    if (d.checked) {
        try {
            WriteEntriesSum();
        } catch (const StorageError&) {
            Abandon();
            throw;
        }
    }
    errno = 0;
    int rc = sqlite3_exec(d.db, d.inSavepoint ? "RELEASE nvl_save; COMMIT" : "COMMIT", nullptr, nullptr, nullptr);
    int callErrno = errno;
    if (rc == SQLITE_OK) {
        // Without a journal on disk nothing syncs the file within the
        // commit: the last gathered writes are handed over here, where a
        // failure still undoes the save.
        int writeErrno = 0;
        const int handed = sqlite3_file_control(d.db, "main", kFlushWrites, &writeErrno);
        if (handed != SQLITE_OK && handed != SQLITE_NOTFOUND) {
            rc = handed;
            callErrno = writeErrno;
        }
    }
    if (rc != SQLITE_OK) {
        std::string text = std::string("Cannot save storage file: ") + FailureCause(rc, callErrno);
        int code = MapSqliteCode(rc);
        Abandon();
        throw StorageError(code, code == kStorageCorrupted ? CorruptedText() : text);
    }
    if (!d.buildPath.empty()) {
        d.FinalizeAll();
        sqlite3_close_v2(d.db);
        d.db = nullptr;
        // A journal left by a writer that died belongs to the file being
        // replaced; played back into the new file it would damage it. No live
        // writer can own it: the old file is locked by us, or gone.
        ::unlink((d.path + "-journal").c_str());
        if (::fsync(d.lockFd) != 0 || ::rename(d.buildPath.c_str(), d.path.c_str()) != 0) {
            std::string text = "Cannot save storage file " + d.path + ": " + std::strerror(errno);
            Abandon();
            throw StorageError(kStorageIoError, text);
        }
        d.buildPath.clear();
        SyncFolderOf(d.path);
    }
    CloseAll();
}

bool StorageContainer::Remove(const std::string& path)
{
    // Everything is deleted inside the folder opened without following a
    // link: a link planted in the folder's place leads nothing astray.
    std::string folderPath, name;
    SplitFolderAndName(path, folderPath, name);
    const int folder = OpenFolderNoFollow(folderPath);
    if (folder < 0 || name.empty()) {
        const bool missing = errno == ENOENT;
        if (folder >= 0)
            ::close(folder);
        return missing;
    }
    bool removed = ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
    ::unlinkat(folder, (name + "-journal").c_str(), 0);
    // A damaged file whose header claims write-ahead logging makes SQLite
    // create these beside it even for a read; they go with the file.
    ::unlinkat(folder, (name + "-wal").c_str(), 0);
    ::unlinkat(folder, (name + "-shm").c_str(), 0);
    // A new file that a writer which died was building; one that a live writer
    // holds is left to it.
    const std::string build = name + ".new";
    const int fd = ::openat(folder, build.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder, build.c_str(), 0);
        ::close(fd);
    } else if (errno == ELOOP) {
        ::unlinkat(folder, build.c_str(), 0);
    }
    ::close(folder);
    return removed;
}

StorageContainer::EntriesSum StorageContainer::SumEntries()
{
    Impl& d = *m_impl;
    EntriesSum sum;
    uint32_t chain = 0;
    Stmt rows;
    int rc = rows.Prepare(d.db, "SELECT id, parent, name, folder, size FROM entries NOT INDEXED ORDER BY id");
    if (rc != SQLITE_OK)
        Fail(rc, "Cannot read storage file", false);
    while ((rc = sqlite3_step(rows.Get())) == SQLITE_ROW) {
        sqlite3_stmt* r = rows.Get();
        const int64_t id = sqlite3_column_int64(r, 0);
        const int64_t parent = sqlite3_column_int64(r, 1);
        const void* name = sqlite3_column_text(r, 2);
        const int nameLength = sqlite3_column_bytes(r, 2);
        const uint32_t row = EntryRowSum(id, parent, name, nameLength, sqlite3_column_int64(r, 3),
                                         sqlite3_column_int64(r, 4));
        uint8_t link[4] = {uint8_t(row), uint8_t(row >> 8), uint8_t(row >> 16), uint8_t(row >> 24)};
        chain = static_cast<uint32_t>(crc32(chain, link, sizeof link));
        sum.keys += EntryRowSum(id, parent, name, nameLength, 0, 0);
        ++sum.count;
    }
    if (rc != SQLITE_DONE)
        Fail(rc, "Cannot read storage file", false);
    sum.value = static_cast<int64_t>((static_cast<uint64_t>(sum.count) << 32) | chain);
    return sum;
}

void StorageContainer::VerifyEntries()
{
    Impl& d = *m_impl;
    const EntriesSum sum = SumEntries();
    // The name index is what path look-ups and listings go through: it must
    // hold exactly the rows of the table, or a stream could silently vanish.
    uint64_t indexed = 0;
    int64_t indexedCount = 0;
    Stmt keys;
    int rc = keys.Prepare(d.db, "SELECT id, parent, name FROM entries INDEXED BY sqlite_autoindex_entries_1");
    if (rc != SQLITE_OK)
        throw StorageError(kStorageCorrupted, CorruptedText());
    while ((rc = sqlite3_step(keys.Get())) == SQLITE_ROW) {
        sqlite3_stmt* r = keys.Get();
        indexed += EntryRowSum(sqlite3_column_int64(r, 0), sqlite3_column_int64(r, 1), sqlite3_column_text(r, 2),
                               sqlite3_column_bytes(r, 2), 0, 0);
        ++indexedCount;
    }
    if (rc != SQLITE_DONE)
        Fail(rc, "Cannot read storage file", false);
    Stmt stored;
    rc = stored.Prepare(d.db, "SELECT value FROM meta WHERE key='entries'");
    if (rc != SQLITE_OK)
        Fail(rc, "Cannot read storage file", false);
    rc = sqlite3_step(stored.Get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        Fail(rc, "Cannot read storage file", false);
    if (rc != SQLITE_ROW || sqlite3_column_type(stored.Get(), 0) != SQLITE_INTEGER ||
        sqlite3_column_int64(stored.Get(), 0) != sum.value || indexed != sum.keys || indexedCount != sum.count)
        throw StorageError(kStorageCorrupted, CorruptedText());
}

void StorageContainer::WriteEntriesSum()
{
    Impl& d = *m_impl;
    const EntriesSum sum = SumEntries();
    Stmt put;
    int rc = put.Prepare(d.db, "INSERT OR REPLACE INTO meta(key, value) VALUES('entries', ?1)");
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_int64(put.Get(), 1, sum.value);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(put.Get());
    if (rc != SQLITE_DONE)
        Fail(rc, "Cannot save storage file", true);
}

void StorageContainer::BeginSavepoint()
{
    RequireLiveTransaction();
    Impl& d = *m_impl;
    if (d.inSavepoint)
        throw StorageError(kStorageInvalidArgument, "A savepoint is already open");
    int rc = sqlite3_exec(d.db, "SAVEPOINT nvl_save", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        Fail(rc, "Cannot write storage file", true);
    d.inSavepoint = true;
    d.doomedBeforeSavepoint = d.doomed;
}

void StorageContainer::ReleaseSavepoint()
{
    RequireWriter();
    Impl& d = *m_impl;
    if (!d.inSavepoint)
        return;
    d.inSavepoint = false;
    int rc = sqlite3_exec(d.db, "RELEASE nvl_save", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        Fail(rc, "Cannot write storage file", true);
}

void StorageContainer::RollbackToSavepoint()
{
    RequireWriter();
    Impl& d = *m_impl;
    if (!d.inSavepoint)
        throw StorageError(kStorageInvalidArgument, "No savepoint is open");
    d.inSavepoint = false;
    d.folderIds.clear();
    if (sqlite3_get_autocommit(d.db)) {
        // SQLite itself rolled the whole transaction back (I/O error, full disk).
        d.doomed = true;
        throw StorageError(kStorageTransactionLost, LostText("The storage transaction was lost"));
    }
    int rc = sqlite3_exec(d.db, "ROLLBACK TO nvl_save; RELEASE nvl_save", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        Fail(rc, "Cannot write storage file", true);
    d.doomed = d.doomedBeforeSavepoint;
    if (!d.doomed)
        d.doomCause.clear();
}

StorageContainer::Resolved StorageContainer::Resolve(const std::string& path)
{
    RequireOpen();
    Impl& d = *m_impl;
    Resolved r;
    r.found = true;
    std::string prefix;
    for (const std::string& part : SplitPath(path)) {
        if (!r.isFolder)
            return Resolved{};
        if (!prefix.empty())
            prefix += '\\';
        prefix += part;
        auto known = d.folderIds.find(prefix);
        if (known != d.folderIds.end()) {
            r.id = known->second;
            continue;
        }
        ResetGuard guard(d.findEntry);
        sqlite3_stmt* s = d.findEntry.Get();
        sqlite3_bind_int64(s, 1, r.id);
        sqlite3_bind_text(s, 2, part.data(), int(part.size()), SQLITE_STATIC);
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE)
            return Resolved{};
        if (rc != SQLITE_ROW)
            Fail(rc, "Cannot read storage file", false);
        r.id = sqlite3_column_int64(s, 0);
        r.isFolder = sqlite3_column_int(s, 1) != 0;
        if (r.isFolder)
            d.folderIds.emplace(prefix, r.id);
    }
    return r;
}

std::pair<int64_t, std::string> StorageContainer::ResolveParent(const std::string& path)
{
    size_t cut = path.rfind('\\');
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
    if (name.empty())
        throw StorageError(kStorageInvalidArgument, "Invalid storage path " + path);
    Resolved parent = Resolve(folder);
    if (!parent.found)
        throw StorageError(kStorageEntryNotFound, "Storage folder not found: " + folder);
    if (!parent.isFolder)
        throw StorageError(kStorageNotAFolder, "Not a storage folder: " + folder);
    return {parent.id, name};
}

bool StorageContainer::Exists(const std::string& path)
{
    if (path.empty())
        return false;
    return Resolve(path).found;
}

bool StorageContainer::IsFolder(const std::string& path)
{
    Resolved r = Resolve(path);
    return r.found && r.isFolder;
}

int64_t StorageContainer::InsertEntry(const std::string& path, bool folder)
{
    RequireLiveTransaction();
    auto [parent, name] = ResolveParent(path);
    Impl& d = *m_impl;
    ResetGuard guard(d.insertEntry);
    sqlite3_stmt* s = d.insertEntry.Get();
    sqlite3_bind_int64(s, 1, parent);
    sqlite3_bind_text(s, 2, name.data(), int(name.size()), SQLITE_STATIC);
    sqlite3_bind_int(s, 3, folder ? 1 : 0);
    int rc = sqlite3_step(s);
    if ((rc & 0xFF) == SQLITE_CONSTRAINT)
        throw StorageError(kStorageEntryExists, "Storage entry exists: " + path);
    if (rc != SQLITE_DONE)
        Fail(rc, "Cannot write storage file", true);
    return sqlite3_last_insert_rowid(d.db);
}

int64_t StorageContainer::StreamId(const std::string& path)
{
    Resolved r = Resolve(path);
    if (!r.found || path.empty())
        throw StorageError(kStorageEntryNotFound, "Storage file not found: " + path);
    if (r.isFolder)
        throw StorageError(kStorageNotAStream, "Not a storage file: " + path);
    return r.id;
}

void StorageContainer::CreateFolder(const std::string& path)
{
    InsertEntry(path, true);
}

void StorageContainer::DeleteStream(const std::string& path)
{
    RequireLiveTransaction();
    const int64_t id = StreamId(path);
    Impl& d = *m_impl;
    for (Stmt* st : {&d.deleteChunks, &d.deleteEntry}) {
        ResetGuard guard(*st);
        sqlite3_bind_int64(st->Get(), 1, id);
        int rc = sqlite3_step(st->Get());
        if (rc != SQLITE_DONE)
            Fail(rc, "Cannot write storage file", true);
    }
}

std::vector<StorageEntry> StorageContainer::List(const std::string& maskPath)
{
    size_t cut = maskPath.rfind('\\');
    std::string mask = cut == std::string::npos ? maskPath : maskPath.substr(cut + 1);
    std::string folder = cut == std::string::npos ? std::string() : maskPath.substr(0, cut);
    std::vector<StorageEntry> result;
    Resolved dir = Resolve(folder);
    if (!dir.found)
        throw StorageError(kStorageEntryNotFound, "Storage folder not found: " + folder);
    if (!dir.isFolder)
        throw StorageError(kStorageNotAFolder, "Not a storage folder: " + folder);
    Impl& d = *m_impl;
    // The literal start of the mask narrows the search through the name index.
    std::string prefix = mask.substr(0, mask.find('*'));
    bool ranged = !prefix.empty() && static_cast<unsigned char>(prefix.back()) != 0xFF;
    Stmt& st = ranged ? d.listRange : d.listEntries;
    ResetGuard guard(st);
    std::string upper = prefix;
    sqlite3_bind_int64(st.Get(), 1, dir.id);
    if (ranged) {
        upper.back() = static_cast<char>(static_cast<unsigned char>(upper.back()) + 1);
        sqlite3_bind_text(st.Get(), 2, prefix.data(), int(prefix.size()), SQLITE_STATIC);
        sqlite3_bind_text(st.Get(), 3, upper.data(), int(upper.size()), SQLITE_STATIC);
    }
    for (;;) {
        int rc = sqlite3_step(st.Get());
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            Fail(rc, "Cannot read storage file", false);
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st.Get(), 0));
        if (name && StarMaskMatch(mask.c_str(), name))
            result.push_back(StorageEntry{name, sqlite3_column_int(st.Get(), 1) != 0});
    }
    return result;
}

std::unique_ptr<StorageStream> StorageContainer::CreateStream(const std::string& path)
{
    const int64_t id = InsertEntry(path, false);
    return std::unique_ptr<StorageStream>(new StorageStream(this, id, true, 0, 0));
}

std::unique_ptr<StorageStream> StorageContainer::OpenStream(const std::string& path, bool forWriting)
{
    if (forWriting)
        RequireLiveTransaction();
    const int64_t id = StreamId(path);
    Impl& d = *m_impl;
    int64_t size = 0;
    {
        ResetGuard guard(d.entrySize);
        sqlite3_bind_int64(d.entrySize.Get(), 1, id);
        int rc = sqlite3_step(d.entrySize.Get());
        if (rc != SQLITE_ROW)
            Fail(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc, "Cannot read storage file", false);
        size = sqlite3_column_int64(d.entrySize.Get(), 0);
    }
    if (size < 0)
        throw StorageError(kStorageCorrupted, CorruptedText());
    int64_t nextSeq = 0;
    size_t tailBytes = 0;
    if (forWriting) {
        ResetGuard guard(d.lastChunk);
        sqlite3_bind_int64(d.lastChunk.Get(), 1, id);
        int rc = sqlite3_step(d.lastChunk.Get());
        if (rc == SQLITE_ROW) {
            nextSeq = sqlite3_column_int64(d.lastChunk.Get(), 0) + 1;
            const int64_t last = sqlite3_column_int64(d.lastChunk.Get(), 1);
            if (last > 0 && last < static_cast<int64_t>(kTakeOverBelow))
                tailBytes = static_cast<size_t>(last);
        } else if (rc != SQLITE_DONE) {
            Fail(rc, "Cannot read storage file", false);
        }
    }
    auto stream = std::unique_ptr<StorageStream>(new StorageStream(this, id, forWriting, size, nextSeq));
    stream->m_tailBytes = tailBytes;
    return stream;
}

void StorageContainer::InsertChunk(int64_t entry, int64_t seq, const uint8_t* data, size_t n)
{
    RequireLiveTransaction();
    Impl& d = *m_impl;
    {
        ResetGuard guard(d.insertChunk);
        sqlite3_stmt* s = d.insertChunk.Get();
        sqlite3_bind_int64(s, 1, entry);
        sqlite3_bind_int64(s, 2, seq);
        sqlite3_bind_blob(s, 3, data, int(n), SQLITE_STATIC);
        sqlite3_bind_int64(s, 4, ChunkSum(entry, seq, data, n));
        int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE)
            Fail(rc, "Cannot write storage file", true);
    }
    ResetGuard guard(d.addSize);
    sqlite3_bind_int64(d.addSize.Get(), 1, static_cast<int64_t>(n));
    sqlite3_bind_int64(d.addSize.Get(), 2, entry);
    int rc = sqlite3_step(d.addSize.Get());
    if (rc != SQLITE_DONE)
        Fail(rc, "Cannot write storage file", true);
}

bool StorageContainer::ExtendChunk(int64_t entry, int64_t seq, const uint8_t* data, size_t n)
{
    RequireLiveTransaction();
    Impl& d = *m_impl;
    // The stored bytes are checked as a reader checks them. A damaged piece
    // is left as it is, for a reader to find as before: taken over, it would
    // be carried on under a new, matching sum.
    std::vector<uint8_t> whole;
    try {
        if (!ReadChunk(entry, seq, whole))
            return false;
    } catch (const StorageError& e) {
        if (e.Code() == kStorageCorrupted)
            return false;
        throw;
    }
    whole.insert(whole.end(), data, data + n);
    // The old piece goes first and the longer one is inserted after it: the
    // pages it frees are free for the new one at once, where an update in
    // place would take new pages and leave the old ones empty in the file.
    const int64_t stored = static_cast<int64_t>(whole.size() - n);
    {
        ResetGuard guard(d.deleteChunk);
        sqlite3_bind_int64(d.deleteChunk.Get(), 1, entry);
        sqlite3_bind_int64(d.deleteChunk.Get(), 2, seq);
        int rc = sqlite3_step(d.deleteChunk.Get());
        if (rc != SQLITE_DONE)
            Fail(rc, "Cannot write storage file", true);
    }
    {
        ResetGuard guard(d.addSize);
        sqlite3_bind_int64(d.addSize.Get(), 1, -stored);
        sqlite3_bind_int64(d.addSize.Get(), 2, entry);
        int rc = sqlite3_step(d.addSize.Get());
        if (rc != SQLITE_DONE)
            Fail(rc, "Cannot write storage file", true);
    }
    InsertChunk(entry, seq, whole.data(), whole.size());
    return true;
}

bool StorageContainer::ReadChunk(int64_t entry, int64_t seq, std::vector<uint8_t>& out)
{
    RequireOpen();
    Impl& d = *m_impl;
    ResetGuard guard(d.readChunk);
    sqlite3_stmt* s = d.readChunk.Get();
    sqlite3_bind_int64(s, 1, entry);
    sqlite3_bind_int64(s, 2, seq);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW)
        Fail(rc, "Cannot read storage file", false);
    const void* data = sqlite3_column_blob(s, 0);
    int n = sqlite3_column_bytes(s, 0);
    out.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
    if (d.checked && (sqlite3_column_type(s, 1) != SQLITE_INTEGER ||
                      sqlite3_column_int64(s, 1) != ChunkSum(entry, seq, out.data(), out.size())))
        throw StorageError(kStorageCorrupted, CorruptedText());
    return true;
}

// ---------------------------------------------------------------------------
// StorageStream

StorageStream::StorageStream(StorageContainer* owner, int64_t entryId, bool writing, int64_t size, int64_t nextSeq)
    : m_owner(owner), m_entry(entryId), m_writing(writing), m_size(size), m_nextSeq(nextSeq)
{
}

StorageStream::~StorageStream()
{
    // Pending bytes of a stream that was not closed are dropped; a writer that
    // cares closes its streams and learns of failures there.
    m_owner = nullptr;
}

int64_t StorageStream::Size() const
{
    return m_size;
}

void StorageStream::FlushChunks(bool all)
{
    size_t done = 0;
    // The last bytes of a session that fit into the short chunk the stream
    // ended with go into it (see kTakeOverBelow).
    if (all && m_tailBytes > 0 && !m_chunk.empty() &&
        m_tailBytes + m_chunk.size() <= StorageContainer::kChunkSize &&
        m_owner->ExtendChunk(m_entry, m_nextSeq - 1, m_chunk.data(), m_chunk.size())) {
        m_tailBytes += m_chunk.size();
        m_chunk.clear();
        return;
    }
    while (m_chunk.size() - done >= StorageContainer::kChunkSize ||
           (all && m_chunk.size() > done)) {
        size_t n = std::min(StorageContainer::kChunkSize, m_chunk.size() - done);
        m_owner->InsertChunk(m_entry, m_nextSeq, m_chunk.data() + done, n);
        ++m_nextSeq;
        done += n;
        m_tailBytes = 0;
    }
    m_chunk.erase(m_chunk.begin(), m_chunk.begin() + static_cast<std::ptrdiff_t>(done));
}

void StorageStream::Write(const void* data, size_t n)
{
    if (!m_owner || !m_writing)
        throw StorageError(kStorageInvalidArgument, "The stream is not open for writing");
    if (n == 0)
        return;
    // A long write goes out a chunk at a time: what waits is always less
    // than a chunk, however much is written at once.
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const size_t part = std::min(n, StorageContainer::kChunkSize - m_chunk.size());
        m_chunk.insert(m_chunk.end(), p, p + part);
        m_size += static_cast<int64_t>(part);
        p += part;
        n -= part;
        if (m_chunk.size() >= StorageContainer::kChunkSize)
            FlushChunks(false);
    }
}

size_t StorageStream::Read(void* buffer, size_t n)
{
    if (!m_owner || m_writing)
        throw StorageError(kStorageInvalidArgument, "The stream is not open for reading");
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < n && !m_atEnd) {
        if (m_chunkPos >= m_chunk.size()) {
            bool found = m_owner->ReadChunk(m_entry, m_nextSeq, m_chunk);
            m_chunkPos = 0;
            if (!found) {
                m_chunk.clear();
                // The pieces must add up to the recorded size exactly.
                if (m_consumed != m_size)
                    throw StorageError(kStorageCorrupted, CorruptedText());
                m_atEnd = true;
                break;
            }
            ++m_nextSeq;
            if (m_consumed + static_cast<int64_t>(m_chunk.size()) > m_size)
                throw StorageError(kStorageCorrupted, CorruptedText());
            continue;
        }
        size_t take = std::min(n - got, m_chunk.size() - m_chunkPos);
        std::memcpy(out + got, m_chunk.data() + m_chunkPos, take);
        m_chunkPos += take;
        got += take;
        m_consumed += static_cast<int64_t>(take);
    }
    return got;
}

StorageStream::Position StorageStream::Tell() const
{
    if (!m_owner || m_writing)
        throw StorageError(kStorageInvalidArgument, "The stream is not open for reading");
    return Position{m_nextSeq, m_chunkPos, m_consumed, !m_chunk.empty()};
}

void StorageStream::Seek(const Position& position)
{
    if (!m_owner || m_writing)
        throw StorageError(kStorageInvalidArgument, "The stream is not open for reading");
    if (position.consumed < 0 || position.consumed > m_size)
        throw StorageError(kStorageInvalidArgument, "No such place in the stream");
    m_atEnd = false;
    m_chunk.clear();
    m_chunkPos = 0;
    if (position.hasChunk) {
        // The chunk that was being read at that place.
        if (!m_owner->ReadChunk(m_entry, position.nextSeq - 1, m_chunk) || position.chunkPos > m_chunk.size())
            throw StorageError(kStorageCorrupted, CorruptedText());
        m_chunkPos = position.chunkPos;
    }
    m_nextSeq = position.nextSeq;
    m_consumed = position.consumed;
}

void StorageStream::Close()
{
    if (!m_owner)
        return;
    if (m_writing && !m_chunk.empty()) {
        try {
            FlushChunks(true);
        } catch (...) {
            m_owner = nullptr;
            m_chunk.clear();
            throw;
        }
    }
    m_owner = nullptr;
    m_chunk.clear();
}
