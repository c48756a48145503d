#pragma once

// The analysis cache database of a profile: one storage file holding a tree of
// key folders (named by decimal ids, the key texts live in the stream "IDs.info")
// whose streams carry length-prefixed records.
//
// Record: u32 payload length L (0 to 0x2000000), then L payload bytes. A timed
// record's payload starts with a u32 time. All integers are little-endian.
// Streams of a key folder: numbered ("1.dat"), day ("20130115.dat") and month
// staging ("201301XX.dat") streams. Storage paths use '\' between their parts.
//
// Every operation returns false (null, empty) on failure and leaves the reason in
// GetLastErrorText(). One object is used by one thread.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class StorageContainer;
class StorageStream;

// How a cache file is opened.
enum CacheOpenMode : int {
    kCacheReplace = 0,       // a new file replacing an existing one
    kCacheOpenOrCreate = 1,  // the existing file or a new one
    kCacheReadOnly = 2,      // the existing file, read-only
};

// One node of the key tree; the root has an empty name and id.
class CAnalysisCacheNode {
public:
    CAnalysisCacheNode() = default;
    ~CAnalysisCacheNode();
    CAnalysisCacheNode(const CAnalysisCacheNode&) = delete;
    CAnalysisCacheNode& operator=(const CAnalysisCacheNode&) = delete;

    const std::string& GetName() const { return m_name; }
    const std::string& GetId() const { return m_id; }
    CAnalysisCacheNode* GetParent() const { return m_parent; }

    // The child of that name; created (with the smallest free id >= 1) when
    // missing and create is set. Null for an empty name, or missing and not created.
    CAnalysisCacheNode* GetChild(const std::string& name, bool create);
    // The child of that id; created with an empty name when missing and create is set.
    CAnalysisCacheNode* GetChildById(const std::string& id, bool create);
    // Renames the node and re-keys it in its parent's by-name index; an empty name
    // is not entered there.
    void SetName(const std::string& name);
    // The children in the order of their ids (numerically).
    std::vector<CAnalysisCacheNode*> GetChildren() const;
    // Deletes all children and empties name, id and parent.
    void Clear();

private:
    // Orders ids numerically (shorter decimal text first), then bytewise.
    struct IdLess {
        bool operator()(const std::string& a, const std::string& b) const
        {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        }
    };

    std::string m_name;
    std::string m_id;
    CAnalysisCacheNode* m_parent = nullptr;
    std::unordered_map<std::string, CAnalysisCacheNode*> m_byName;
    std::map<std::string, std::unique_ptr<CAnalysisCacheNode>, IdLess> m_byId;
    uint64_t m_freeIdHint = 1;  // no id below it is free
};

class CAnalysisCache {
public:
    using KeyList = std::vector<std::string>;

    CAnalysisCache();
    ~CAnalysisCache();
    CAnalysisCache(const CAnalysisCache&) = delete;
    CAnalysisCache& operator=(const CAnalysisCache&) = delete;

    static constexpr uint32_t kMaxRecordLength = 0x2000000;
    static constexpr uint32_t kWriteBufferSize = 0x20000;
    static constexpr uint32_t kReadBufferSize = 0x40000;
    static constexpr uint32_t kMinRecordCapacity = 0x10000;
    static constexpr int64_t kSplitThreshold = 0x8000;

    // mode is a CacheOpenMode (any other number fails).
    bool Open(const std::string& path, int mode);
    // Closes streams, saves the key tree (writers), and commits. False when any
    // step failed; then nothing of this session is kept.
    bool Close();
    // Closes without keeping anything written since Open.
    void Abandon();
    bool IsOpen() const;
    // The file's path (empty when none was opened).
    const std::string& GetPath() const { return m_path; }

    std::string GetLastErrorText() const { return m_lastError; }
    // A storage error text as the cause under a message that names the
    // cache file at `path` already: "Cannot open storage file <path>: cause"
    // gives "cause", and a cause that begins with the path ("<path> is a
    // symbolic link") begins with "It" instead. Other texts stay as they are.
    static std::string CauseFor(const std::string& text, const std::string& path);
    // The storage's code of the last failure (StorageErrorCode); 0 when the
    // last failure was none of the storage's.
    int GetLastErrorCode() const { return m_lastErrorCode; }
    static std::string GetLockFileName(const std::string& path) { return path + ".lock"; }
    // The last failure means that the file cannot be used as it is: the
    // storage refused it for any reason but another process holding it or
    // its being missing. Such a cache is deleted and rebuilt from the logs.
    bool LastErrorMeansDamage() const;
    // Told to the user when a damaged cache was deleted for a rebuild.
    static constexpr const char* kDamagedCacheNote =
        "The analysis cache was damaged: it is deleted, and the analysis rebuilds it from the log files.";
    // Deletes a cache file, and with it anything of the storage that belongs to
    // it alone (the journal of a writer that died). True when the file is gone.
    static bool DeleteCacheFile(const std::string& path);

    std::string GetKeyFolder(const KeyList& keys);
    void ListDayFiles(const KeyList& keys, std::vector<std::string>& list, time_t from, time_t to);
    std::string FindFirstNumberedStream(const KeyList& keys);
    bool CreateNumberedStream(const KeyList& keys, bool replaceFirst);
    bool OpenWriteStreamForTime(const KeyList& keys, time_t time);
    bool OpenDayStream(time_t time, const std::string& folder, bool monthMode);
    bool CreateStream(const std::string& path);
    bool OpenStream(const std::string& path, bool forWriting);
    bool CloseWriteStream();
    bool CloseReadStream();
    bool CloseStreams();
    bool SplitMonthStream(const std::string& stagingPath);
    bool StreamExists(const std::string& path);
    // A reader of one stream of its own, beside the cache's read stream, for
    // reading several streams (or several places of one) side by side. Null
    // on failure. The reader must go before the cache closes.
    std::unique_ptr<StorageStream> OpenStreamReader(const std::string& path);

    bool WriteRecord(const void* data, size_t length);
    bool WriteRecordParts(const void* p1, size_t l1, const void* p2, size_t l2, const void* p3, size_t l3);
    bool WriteTimedRecordParts(uint32_t time, const void* p1, size_t l1, const void* p2, size_t l2,
                               const void* p3, size_t l3);
    // Appends bytes that hold whole records (length prefix and payload each,
    // as the writes above frame them) to the open write stream; the stream
    // ends up as if each record had been written by itself.
    bool WriteFramedRecords(const void* data, size_t length);

    // The payload of the next record (valid until the next call) and its length;
    // null at the end of the stream or on failure. A record cut short by the end
    // of the stream, an impossible length or a storage error also set the last
    // error and HadReadError(), so that a loader never takes a short read for the end.
    const uint8_t* ReadRecord(uint32_t& length);
    // True when a read of the current read stream failed (reset by OpenStream).
    bool HadReadError() const { return m_readError; }

    // For tests and diagnostics.
    const CAnalysisCacheNode& GetKeyTree() const { return m_root; }
    uint32_t GetWriteFill() const { return m_writeFill; }
    uint32_t GetRecordCapacity() const { return m_recordCapacity; }

private:
    bool LoadKeyTree();
    bool SaveKeyTree();
    bool WriteRecordImpl(const uint32_t* time, const void* const* parts, const size_t* lengths, int count);
    bool WriteRaw(const void* data, size_t n);
    bool FlushWriteBuffer();
    bool Refill();
    bool ReadBytes(uint8_t* out, uint32_t n);
    // The folder path of a key list without creating anything; empty when a key has no node.
    std::string FindKeyFolder(const KeyList& keys);
    void SetStorageError(const std::exception& e);
    void ReleaseStreams() noexcept;

    std::unique_ptr<StorageContainer> m_storage;
    std::unique_ptr<StorageStream> m_readStream;
    std::unique_ptr<StorageStream> m_writeStream;
    std::string m_path;
    std::string m_lastError;
    int m_lastErrorCode = 0;
    int m_openMode = 0;
    CAnalysisCacheNode m_root;
    bool m_appending = false;
    bool m_staging = false;
    std::string m_writeStreamName;
    std::string m_readStreamName;
    std::vector<uint8_t> m_writeBuffer;
    uint32_t m_writeFill = 0;
    std::vector<uint8_t> m_recordBuffer;
    uint32_t m_recordCapacity = 0;
    std::vector<uint8_t> m_readBuffer;
    int32_t m_readPos = -1;
    int32_t m_lastValid = -1;
    bool m_readError = false;
    bool m_openOk = false;  // the key tree was loaded completely
};
