#pragma once

// Folders and append-only streams kept in one SQLite database file.
//
// Paths inside the container use '\' between their parts ("3\12\20130101.dat");
// the root folder has the empty path. Everything a writer does between Open and
// Commit is one transaction: a crash, a kill or an error before Commit leaves the
// file as the last successful Commit made it. A read-only open holds one read
// transaction until it is closed.
//
// Other processes are kept out with flock on the database file: a writer holds an
// exclusive lock, readers share one. Meeting another process's lock is the error
// kStorageSharingViolation.
//
// Every chunk of a stream carries a check sum, and the table of folders and
// streams one as a whole; damage that they reveal is kStorageCorrupted. The
// whole-table sum is checked at Open; chunk sums as the chunks are read.
//
// Every failing operation throws StorageError with a code and a message text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

enum StorageErrorCode : int {
    kStorageFileNotFound = 2,        // mode ReadOnly on a missing file
    kStorageSharingViolation = 32,   // another process holds the file
    kStorageInvalidArgument = 87,
    kStorageEntryNotFound = 1000,    // no file or folder of that path
    kStorageEntryExists = 1001,
    kStorageNotAFolder = 1002,
    kStorageNotAStream = 1003,
    kStorageReadOnly = 1004,
    kStorageCorrupted = 1392,        // not our database, or a damaged page or stream
    kStorageIoError = 1500,          // any other failure of the database or the file system
    kStorageTransactionLost = 1501,  // an earlier failure doomed the writer's transaction
};

class StorageError : public std::runtime_error {
public:
    StorageError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};

struct StorageEntry {
    std::string name;
    bool isFolder = false;
};

class StorageContainer;

// One open stream. Reading goes from the start to the end; writing appends.
// A stream object must be closed or destroyed before its container is closed.
class StorageStream {
public:
    ~StorageStream();
    StorageStream(const StorageStream&) = delete;
    StorageStream& operator=(const StorageStream&) = delete;

    // Reads up to n bytes; 0 at the end. A stream whose stored pieces do not add
    // up to its recorded size throws kStorageCorrupted.
    size_t Read(void* buffer, size_t n);
    // Appends n bytes (write streams only).
    void Write(const void* data, size_t n);
    // Size of the stream including bytes not yet flushed.
    int64_t Size() const;
    // Flushes pending bytes (write streams) and detaches from the container.
    // Closing twice is harmless.
    void Close();

    // The place of a read stream, to come back to with Seek: a reader that
    // found where the parts of a stream begin can read them side by side.
    struct Position {
        int64_t nextSeq = 0;
        size_t chunkPos = 0;
        int64_t consumed = 0;
        bool hasChunk = false;
    };
    Position Tell() const;
    // Goes back (or forward) to a place Tell gave for the same stream.
    void Seek(const Position& position);

private:
    friend class StorageContainer;
    StorageStream(StorageContainer* owner, int64_t entryId, bool writing, int64_t size, int64_t nextSeq);
    void FlushChunks(bool all);

    StorageContainer* m_owner;
    int64_t m_entry;
    bool m_writing;
    // Writing: the size of the stored chunk the stream ends with while new
    // bytes may still go into it; 0 when they go into chunks of their own.
    size_t m_tailBytes = 0;
    int64_t m_size;          // stored size (writing: stored + pending)
    int64_t m_nextSeq;       // next chunk to read or to write
    int64_t m_consumed = 0;  // bytes handed out so far (reading)
    std::vector<uint8_t> m_chunk;  // reading: current chunk; writing: pending bytes
    size_t m_chunkPos = 0;
    bool m_atEnd = false;
};

class StorageContainer {
public:
    enum class Mode {
        Create,        // a new, empty file that replaces an existing one at Commit
        OpenOrCreate,  // the existing file, or a new one when missing
        ReadOnly,      // the existing file, read only
    };

    struct Settings {
        int pageSize = 1024;  // page size of a new file (512 to 65536, a power of two)
        std::string logo;     // text stored in a new file
    };

    StorageContainer();
    ~StorageContainer();  // abandons an open writer's transaction
    StorageContainer(const StorageContainer&) = delete;
    StorageContainer& operator=(const StorageContainer&) = delete;

    // Links in the folders above the file's own folder are followed; a link in
    // the place of that folder, at the file's name or at a name beside it that
    // SQLite uses (journal, write-ahead log, shared memory) is refused with
    // kStorageIoError naming it, and never followed. A link at the name of the
    // new file that mode Create builds is taken away.
    void Open(const std::string& path, Mode mode, const Settings& settings);
    // Ends the session. A writer's transaction is committed (and a new file of
    // mode Create put in place); when an earlier failure doomed it, it is rolled
    // back and kStorageTransactionLost is thrown. The container is closed either way.
    void Commit();
    // Ends the session without keeping anything written since Open.
    void Abandon() noexcept;

    bool IsOpen() const;
    bool IsReadOnly() const;

    // Deletes a storage file together with a journal a dead writer may have
    // left beside it. True when the file is gone.
    static bool Remove(const std::string& path);
    const std::string& GetLogo() const { return m_logo; }

    // A nested point of return inside the writer's transaction (one level).
    void BeginSavepoint();
    void ReleaseSavepoint();
    // Undoes everything since BeginSavepoint and ends the savepoint. Streams opened
    // for writing since then must be closed before. A failure met since the
    // savepoint no longer dooms the transaction.
    void RollbackToSavepoint();

    bool Exists(const std::string& path);
    bool IsFolder(const std::string& path);
    void CreateFolder(const std::string& path);  // the parent folder must exist
    void DeleteStream(const std::string& path);
    // Entries of a folder whose names match a mask with '*': "a\b\*", "a\2013*.dat".
    // Sorted by name (bytewise).
    std::vector<StorageEntry> List(const std::string& maskPath);

    // A new, empty stream (the path must not exist; its folder must).
    std::unique_ptr<StorageStream> CreateStream(const std::string& path);
    // An existing stream, for reading from its start or for appending at its end.
    std::unique_ptr<StorageStream> OpenStream(const std::string& path, bool forWriting);

    // Size in bytes of one stored piece of a stream.
    static constexpr size_t kChunkSize = 0x10000;
    // A stream appended to in many small sessions (a few records each save)
    // would otherwise hold one small piece per session, each a row of its
    // own with a page's slack around it: the file grew with every save by
    // far more than the bytes saved. A session's bytes that fit go into the
    // last piece instead, while it is shorter than this; the bound keeps
    // what one session rewrites small.
    static constexpr size_t kTakeOverBelow = 0x4000;

private:
    friend class StorageStream;
    struct Impl;

    struct Resolved {
        int64_t id = 0;
        bool isFolder = true;
        bool found = false;
    };
    Resolved Resolve(const std::string& path);
    // The id of the stream at the path; throws when there is none or the
    // path names a folder.
    int64_t StreamId(const std::string& path);
    // Parent folder id and last name of a path whose parent must exist.
    std::pair<int64_t, std::string> ResolveParent(const std::string& path);
    // Adds a folder or stream entry under its parent; its id.
    int64_t InsertEntry(const std::string& path, bool folder);
    void RequireOpen() const;
    void RequireWriter() const;
    // A writer whose transaction is still whole; a doomed one refuses.
    void RequireLiveTransaction();
    [[noreturn]] void Fail(int rc, const char* what, bool mutation);
    // The cause of a failed SQLite call as a person reads it.
    std::string FailureCause(int rc, int callErrno) const;
    void CloseAll() noexcept;
    // The text of a refusal after a doomed transaction: the failure that
    // doomed it when known, else the fallback.
    std::string LostText(const char* fallback) const;

    // Check sums over the entry table: value is what the file stores (count and
    // a chain over the rows in id order), keys a sum over the indexed columns.
    struct EntriesSum {
        int64_t value = 0;
        uint64_t keys = 0;
        int64_t count = 0;
    };
    EntriesSum SumEntries();
    // Throws kStorageCorrupted when the entry table, its name index and the
    // stored sum disagree.
    void VerifyEntries();
    void WriteEntriesSum();

    void InsertChunk(int64_t entry, int64_t seq, const uint8_t* data, size_t n);
    // Appends n bytes to the stored chunk (its sum renewed); false, with
    // nothing changed, when the chunk is missing or fails its check sum.
    bool ExtendChunk(int64_t entry, int64_t seq, const uint8_t* data, size_t n);
    bool ReadChunk(int64_t entry, int64_t seq, std::vector<uint8_t>& out);

    std::unique_ptr<Impl> m_impl;
    std::string m_logo;
};
