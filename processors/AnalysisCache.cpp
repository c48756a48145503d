/*
 * Keeps streams of length-prefixed records for lists of string keys inside a StorageContainer.
 * Each key becomes a node with a decimal id, and the ids joined by '\' name the folder of a key
 * list; the tree of names and ids is a stream too, loaded by Open and rewritten by Close. Records
 * go out through one write buffer and come in through one read buffer, so a cache has at most one
 * current stream for each direction. A session is one transaction: Close commits it when all its
 * steps succeed and otherwise abandons it.
 */
#include "processors/AnalysisCache.h"

#include "platform/StorageContainer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Lies in the root folder beside the folders of the first keys. Those are named by ids made of
// digits, so the names cannot meet.
const char* const kKeyTreeStream = "IDs.info";
const char* const kCorrupted = "Storage file corrupted";
const char* const kLogo = "Norvale Database";
constexpr int kPageSize = 1024;

// Low byte first whatever the machine's own order, to match GetU32: 0x0102 is stored as 02 01 00
// 00.
void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The UTC day of a time as "%Y%m%d" and its month as "%Y%m"; false when the
// time cannot be broken down.
bool DayAndMonthText(time_t time, std::string& day, std::string& month)
{
    // Division rounds toward zero, so a time before 1970 needs the step down: -1 gives day 0, is
    // lowered to day -1, and that day starts at -86400, which is 19691231.
    time_t d = time / 86400;
    if (time % 86400 < 0)
        --d;
    time_t start = d * 86400;
    struct tm tm{};
    if (!gmtime_r(&start, &tm))
        return false;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d", tm.tm_year + 1900, tm.tm_mon + 1);
    month = buf;
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    day = buf;
    return true;
}

bool AllDigits(const std::string& s, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// A day stream "YYYYMMDD.dat" or a month staging stream "YYYYMMXX.dat".
bool IsDayOrStagingName(const std::string& name)
{
    // "20130112.dat" and "201301XX.dat" pass; a numbered stream such as "1.dat" already fails on
    // its length.
    if (name.size() != 12 || name.compare(8, 4, ".dat") != 0)
        return false;
    if (AllDigits(name, 0, 8))
        return true;
    return AllDigits(name, 0, 6) && name[6] == 'X' && name[7] == 'X';
}

// A key-tree id: a decimal number of at least 1 without leading zeros.
bool IsValidId(const std::string& id)
{
    // Eighteen digits always fit a 64-bit integer. Without leading zeros each number has one
    // spelling, and with digits alone an id can serve as a folder name without bringing a '\' into
    // the path.
    return !id.empty() && id.size() <= 18 && id[0] != '0' && AllDigits(id, 0, id.size());
}

std::string StorageFolderOf(const std::string& path)
{
    // The closing '\' is kept, so a name can be appended directly: "3\12\201301XX.dat" gives
    // "3\12\". A stream in the root gives an empty text.
    size_t cut = path.rfind('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

} // namespace

// ---------------------------------------------------------------------------
// CAnalysisCacheNode

CAnalysisCacheNode::~CAnalysisCacheNode()
{
    Clear();
}

// Finds a child by name or, with create, adds one under a free id. m_byId owns the children while
// m_byName only points at them, so both maps have to change together. An empty name never finds or
// creates anything.
CAnalysisCacheNode* CAnalysisCacheNode::GetChild(const std::string& name, bool create)
{
    if (name.empty())
        return nullptr;
    auto it = m_byName.find(name);
    if (it != m_byName.end())
        return it->second;
    if (!create)
        return nullptr;
    // Ids read from a file may already be taken, so the hint moves past them. With children 1, 2
    // and 5 loaded, new ones get 3, 4 and 6.
    while (m_byId.count(std::to_string(m_freeIdHint)))
        ++m_freeIdHint;
    auto child = std::make_unique<CAnalysisCacheNode>();
    child->m_name = name;
    child->m_id = std::to_string(m_freeIdHint++);
    child->m_parent = this;
    CAnalysisCacheNode* raw = child.get();
    m_byName[name] = raw;
    m_byId[raw->m_id] = std::move(child);
    return raw;
}

// A child made here has no name and is missing from m_byName until SetName adds it. The id hint is
// not moved; GetChild skips taken ids by itself.
CAnalysisCacheNode* CAnalysisCacheNode::GetChildById(const std::string& id, bool create)
{
    if (id.empty())
        return nullptr;
    auto it = m_byId.find(id);
    if (it != m_byId.end())
        return it->second.get();
    if (!create)
        return nullptr;
    auto child = std::make_unique<CAnalysisCacheNode>();
    child->m_id = id;
    child->m_parent = this;
    CAnalysisCacheNode* raw = child.get();
    m_byId[id] = std::move(child);
    return raw;
}

// Moves the entry in the parent's name map along with the name. The old entry is erased only while
// it points to this node, since a sibling may hold that name by now. A sibling already under the
// new name would lose its entry, which is why LoadKeyTree looks for duplicates first.
void CAnalysisCacheNode::SetName(const std::string& name)
{
    if (m_parent && !m_name.empty()) {
        auto it = m_parent->m_byName.find(m_name);
        if (it != m_parent->m_byName.end() && it->second == this)
            m_parent->m_byName.erase(it);
    }
    m_name = name;
    if (m_parent && !name.empty())
        m_parent->m_byName[name] = this;
}

std::vector<CAnalysisCacheNode*> CAnalysisCacheNode::GetChildren() const
{
    std::vector<CAnalysisCacheNode*> result;
    result.reserve(m_byId.size());
    for (const auto& [id, child] : m_byId)
        result.push_back(child.get());
    return result;
}

void CAnalysisCacheNode::Clear()
{
    m_byName.clear();
    // A tree read from a damaged file may be very deep: it is taken apart
    // without recursion, each node losing its children before it goes.
    std::vector<std::unique_ptr<CAnalysisCacheNode>> pending;
    for (auto& entry : m_byId)
        pending.push_back(std::move(entry.second));
    m_byId.clear();
    while (!pending.empty()) {
        std::unique_ptr<CAnalysisCacheNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& entry : node->m_byId)
            pending.push_back(std::move(entry.second));
        // With both maps empty, the node's destructor, which calls Clear again, finds no children,
        // so the call depth stays the same however deep the tree is.
        node->m_byId.clear();
        node->m_byName.clear();
    }
    m_name.clear();
    m_id.clear();
    m_parent = nullptr;
    m_freeIdHint = 1;
}

// ---------------------------------------------------------------------------
// CAnalysisCache: opening and closing

CAnalysisCache::CAnalysisCache() = default;

// Closing here saves and commits a writer's session, but the result is lost. A caller who must
// know it calls Close first; one who wants nothing kept calls Abandon.
CAnalysisCache::~CAnalysisCache()
{
    Close();
    m_root.Clear();
}

bool CAnalysisCache::DeleteCacheFile(const std::string& path)
{
    return StorageContainer::Remove(path);
}

bool CAnalysisCache::LastErrorMeansDamage() const
{
    // Only a file that the storage opened and found damaged is: one that could
    // not be opened at all (a folder it cannot reach, a permission, a full
    // disk) may be whole, and deleting it would lose every hit it holds.
    return m_lastErrorCode == kStorageCorrupted;
}

bool CAnalysisCache::IsOpen() const
{
    return m_storage != nullptr;
}

// Code 0 stands for an exception that did not come from the storage. Open relies on this when the
// key tree fails to load: 0 means that the storage named no cause.
void CAnalysisCache::SetStorageError(const std::exception& e)
{
    m_lastError = e.what();
    const auto* storage = dynamic_cast<const StorageError*>(&e);
    m_lastErrorCode = storage != nullptr ? storage->Code() : 0;
}

// Drops the streams without writing out m_writeBuffer, so records still in it are lost. To keep
// them, CloseWriteStream must run before this.
void CAnalysisCache::ReleaseStreams() noexcept
{
    m_readStream.reset();
    m_writeStream.reset();
    m_readStreamName.clear();
    m_writeStreamName.clear();
    m_writeFill = 0;
    m_appending = m_staging = false;
}

bool CAnalysisCache::Open(const std::string& path, int mode)
{
    // An earlier session is ended first. When that fails, the new file is not touched and the
    // error fields describe the old session.
    if (m_storage && !Close())
        return false;
    m_lastError.clear();
    m_lastErrorCode = 0;
    if (mode < 0 || mode > 2) {
        m_lastError = "Invalid open mode";
        Close();
        return false;
    }
    m_openMode = mode;
    // Stays false until the key tree is loaded. Every failure before that ends in a Close which,
    // seeing false, abandons the transaction instead of saving an empty or partial tree over the
    // stored one.
    m_openOk = false;
    m_storage = std::make_unique<StorageContainer>();
    StorageContainer::Settings settings;
    settings.pageSize = kPageSize;
    settings.logo = kLogo;
    // The mode is an index into this table, so the range check above must come first. Index 2 is
    // the read-only mode that CreateStream and Close test for.
    StorageContainer::Mode modes[] = {StorageContainer::Mode::Create, StorageContainer::Mode::OpenOrCreate,
                                      StorageContainer::Mode::ReadOnly};
    try {
        m_storage->Open(path, modes[mode], settings);
    } catch (const StorageError& e) {
        Close();
        m_lastErrorCode = e.Code();
        m_lastError = e.Code() == kStorageSharingViolation ? "Sharing violation"
                      : e.Code() == kStorageCorrupted      ? kCorrupted
                                                           : e.what();
        return false;
    } catch (const std::exception& e) {
        Close();
        m_lastError = e.what();
        return false;
    }
    // In a read-only session the write buffer stays empty, and the record writers refuse to work
    // with an empty buffer.
    if (mode != kCacheReadOnly)
        m_writeBuffer.assign(kWriteBufferSize, 0);
    m_writeFill = 0;
    m_recordCapacity = kMinRecordCapacity;
    m_recordBuffer.assign(m_recordCapacity, 0);
    m_readBuffer.assign(kReadBufferSize, 0);
    // Both at -1 mean an empty read buffer, so the first read has to call Refill.
    m_readPos = m_lastValid = -1;
    if (!LoadKeyTree()) {
        // A tree that cannot be read whole is damage, unless the storage
        // named another cause (a read that failed).
        const int code = m_lastErrorCode;
        Close();
        m_lastErrorCode = code == 0 ? kStorageCorrupted : code;
        m_lastError = m_lastErrorCode == kStorageCorrupted ? kCorrupted : m_lastError;
        return false;
    }
    m_openOk = true;
    m_path = path;
    return true;
}

void CAnalysisCache::Abandon()
{
    if (m_storage) {
        ReleaseStreams();
        m_storage->Abandon();
        m_storage.reset();
    }
    m_openOk = false;
    // The storage is gone by now, so this saves and commits nothing; it only frees the buffers and
    // clears the tree.
    Close();
}

bool CAnalysisCache::Close()
{
    bool ok = true;
    if (m_storage) {
        // The write stream goes first because closing it flushes its last records and may split a
        // month. Both streams must be closed before the key tree is saved, since SaveKeyTree
        // refuses to run while either is open.
        if (m_writeStream && !CloseWriteStream())
            ok = false;
        if (m_readStream && !CloseReadStream())
            ok = false;
        // Only a tree that was loaded completely may replace the stored one.
        if (m_openMode != 2 && m_openOk && !SaveKeyTree())
            ok = false;
        // Streams must be gone before their container ends its session, also when one of the steps
        // above failed.
        ReleaseStreams();
        // One failed step costs the whole session: the file stays as the last commit left it. A
        // read-only session that opened well ends through Commit too.
        if (ok && m_openOk) {
            try {
                m_storage->Commit();
            } catch (const std::exception& e) {
                SetStorageError(e);
                ok = false;
            }
        } else {
            // Nothing of a failed session is kept.
            m_storage->Abandon();
        }
        m_storage.reset();
    }
    ReleaseStreams();
    m_writeBuffer.clear();
    m_writeBuffer.shrink_to_fit();
    m_recordBuffer.clear();
    m_recordBuffer.shrink_to_fit();
    m_readBuffer.clear();
    m_readBuffer.shrink_to_fit();
    m_writeFill = 0;
    m_recordCapacity = 0;
    m_readPos = m_lastValid = -1;
    m_path.clear();
    m_openOk = false;
    m_root.Clear();
    return ok;
}

// ---------------------------------------------------------------------------
// Key tree

bool CAnalysisCache::LoadKeyTree()
{
    // Rebuilds the tree from records in depth-first order, each made of a 4-byte depth, the name,
    // a zero, the id and a zero. Depths 1, 2, 2, 1 with ids 1, 1, 2, 2 give the folders "1",
    // "1\1", "1\2" and "2".
    m_root.Clear();
    if (!m_storage || m_readStream || m_writeStream)
        return false;
    // No stream means an empty tree, as in a new file. StreamExists also returns false when the
    // lookup fails, but then leaves a text in m_lastError, which Open had cleared; so a text here
    // means failure.
    if (!StreamExists(kKeyTreeStream))
        return m_lastError.empty();
    if (!OpenStream(kKeyTreeStream, false))
        return false;
    CAnalysisCacheNode* current = &m_root;
    uint32_t level = 0;
    uint32_t length = 0;
    bool bad = false;
    std::vector<char> record;
    while (const uint8_t* payload = ReadRecord(length)) {
        // The depth and the two closing zeros alone take 6 bytes.
        if (length < 6) {
            bad = true;
            break;
        }
        record.assign(payload, payload + length);
        // Forces a zero into the last byte, so neither string below can run past the record. A
        // name without a zero of its own then ends there, idStart becomes equal to length and the
        // record is refused.
        record[length - 1] = 0;
        uint32_t depth = GetU32(payload);
        std::string name(record.data() + 4);
        size_t idStart = 4 + name.size() + 1;
        if (idStart >= length) {
            bad = true;
            break;
        }
        std::string id(record.data() + idStart);
        // A record may lie at most one level below the one before it, or it would have no parent.
        // The id is checked because it becomes a part of folder paths.
        if (depth < 1 || depth > level + 1 || !IsValidId(id)) {
            bad = true;
            break;
        }
        // Climbs from the last node to the parent of the new one. After a node at level 3, a
        // record of depth 2 climbs twice, to level 1. As depth is at least 1, the climb ends at
        // the root at the latest.
        for (; depth <= level; --level)
            current = current->GetParent();
        // Two siblings with one id or one name would make two key lists share a folder.
        if (current->GetChildById(id, false) || (!name.empty() && current->GetChild(name, false))) {
            bad = true;
            break;
        }
        CAnalysisCacheNode* child = current->GetChildById(id, true);
        child->SetName(name);
        current = child;
        ++level;
    }
    // A tree cut short would hand out the ids of the lost nodes again.
    if (HadReadError())
        bad = true;
    bool closed = CloseStreams();
    if (bad)
        m_root.Clear();
    return !bad && closed;
}

bool CAnalysisCache::SaveKeyTree()
{
    if (!m_storage || m_readStream || m_writeStream)
        return false;
    // This deletes the stored tree before the new one is written. When a later step fails, the
    // false result makes Close abandon the transaction, and the stored tree is back.
    if (!CreateStream(kKeyTreeStream))
        return false;
    bool ok = true;
    struct Item {
        CAnalysisCacheNode* node;
        uint32_t depth;
    };
    std::vector<Item> stack;
    auto pushChildren = [&](CAnalysisCacheNode* node, uint32_t depth) {
        std::vector<CAnalysisCacheNode*> children = node->GetChildren();
        // Pushed in reverse, so that they are popped in the order of GetChildren, each one
        // followed by its whole subtree before the next sibling. LoadKeyTree depends on this order
        // to find parents. The explicit stack avoids recursion on deep trees.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(Item{*it, depth});
    };
    pushChildren(&m_root, 1);
    while (ok && !stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        uint8_t depth[4];
        PutU32(depth, item.depth);
        const std::string& name = item.node->GetName();
        const std::string& id = item.node->GetId();
        // The added 1 writes the closing zero of each string. Name "ab" with id "7" makes a record
        // of 4 + 3 + 2 = 9 bytes.
        ok = WriteRecordParts(depth, 4, name.c_str(), name.size() + 1, id.c_str(), id.size() + 1);
        pushChildren(item.node, item.depth + 1);
    }
    if (!CloseStreams())
        ok = false;
    return ok;
}

std::string CAnalysisCache::FindKeyFolder(const KeyList& keys)
{
    // Keys whose nodes have the ids 3 and 12 give "3\12". The result is empty both for an unknown
    // key and for an empty key list; callers tell the two apart by looking at keys. Nothing is
    // created.
    std::string path;
    CAnalysisCacheNode* node = &m_root;
    for (const std::string& key : keys) {
        node = node->GetChild(key, false);
        if (!node)
            return std::string();
        if (!path.empty())
            path += '\\';
        path += node->GetId();
    }
    return path;
}

std::string CAnalysisCache::GetKeyFolder(const KeyList& keys)
{
    if (!m_storage)
        return std::string();
    std::string path;
    CAnalysisCacheNode* node = &m_root;
    try {
        // Walks from the root down, because a folder can be created only when its parent exists.
        // New nodes are in memory alone until Close saves the tree.
        for (const std::string& key : keys) {
            node = node->GetChild(key, true);
            if (!node)
                return std::string();
            if (!path.empty())
                path += '\\';
            path += node->GetId();
            // Checked for known nodes too, so a key that is in the tree but has no folder gets
            // one.
            if (!m_storage->Exists(path))
                m_storage->CreateFolder(path);
        }
    } catch (const std::exception& e) {
        SetStorageError(e);
        return std::string();
    }
    return path;
}

// ---------------------------------------------------------------------------
// Naming and listing streams

void CAnalysisCache::ListDayFiles(const KeyList& keys, std::vector<std::string>& list, time_t from, time_t to)
{
    list.clear();
    if (!m_storage)
        return;
    std::string folder = FindKeyFolder(keys);
    // An unknown key list has no streams, while an empty key list means the root folder and goes
    // on with an empty path.
    if (folder.empty() && !keys.empty())
        return;
    if (!folder.empty())
        folder += '\\';
    // The range counts only when both ends are given; a single 0 lists everything, sub-folders
    // included.
    bool ranged = from != 0 && to != 0;
    std::string fromDay, toDay, month;
    if (ranged && (!DayAndMonthText(from, fromDay, month) || !DayAndMonthText(to, toDay, month))) {
        m_lastError = "Invalid time range";
        return;
    }
    std::vector<StorageEntry> entries;
    try {
        entries = m_storage->List(folder + "*");
    } catch (const std::exception& e) {
        SetStorageError(e);
        return;
    }
    for (const StorageEntry& entry : entries) {
        if (ranged) {
            // Only day and month staging streams carry a date in their names.
            if (entry.isFolder || !IsDayOrStagingName(entry.name))
                continue;
            // Leaves just the digits of the date: "20130112" for a day stream, "201301" for a
            // staging stream.
            size_t cut = entry.name.find_first_of("-.X");
            std::string prefix = entry.name.substr(0, cut);
            // The limits are cut to the length of the prefix, and text order equals date order for
            // digits of equal count. For 20130115 to 20130203 a staging stream of January compares
            // "201301" with "201301" and "201302" and is listed, since its month touches the
            // range. Both end days are included.
            if (prefix < fromDay.substr(0, prefix.size()) || prefix > toDay.substr(0, prefix.size()))
                continue;
        }
        list.push_back(folder + entry.name);
    }
}

std::string CAnalysisCache::FindFirstNumberedStream(const KeyList& keys)
{
    // Picks the lowest number and not the first name, because List sorts by bytes and puts
    // "10.dat" before "2.dat". A name that starts with no digit counts as 0.
    std::vector<std::string> list;
    ListDayFiles(keys, list, 0, 0);
    std::string best;
    uint64_t bestNumber = 0;
    for (const std::string& path : list) {
        // A sub-folder of the key folder is no stream.
        try {
            if (m_storage->IsFolder(path))
                continue;
        } catch (const std::exception& e) {
            SetStorageError(e);
            return std::string();
        }
        size_t start = path.rfind('\\');
        start = start == std::string::npos ? 0 : start + 1;
        // A number too long for 64 bits stays at the largest value instead of wrapping round to a
        // small one that would win the comparison.
        uint64_t n = 0;
        for (size_t i = start; i < path.size() && path[i] >= '0' && path[i] <= '9'; ++i)
            n = n > std::numeric_limits<uint64_t>::max() / 10 - 1 ? std::numeric_limits<uint64_t>::max()
                                                                  : n * 10 + uint64_t(path[i] - '0');
        if (best.empty() || n < bestNumber) {
            best = path;
            bestNumber = n;
        }
    }
    return best;
}

bool CAnalysisCache::StreamExists(const std::string& path)
{
    // A failed lookup gives false like a missing path, but leaves its cause in m_lastError. The
    // answer is true for folders as well.
    if (!m_storage)
        return false;
    try {
        return m_storage->Exists(path);
    } catch (const std::exception& e) {
        SetStorageError(e);
        return false;
    }
}

bool CAnalysisCache::CreateNumberedStream(const KeyList& keys, bool replaceFirst)
{
    // An empty key list gives an empty folder and is refused, so numbered streams never land in
    // the root.
    std::string folder = GetKeyFolder(keys);
    if (folder.empty())
        return false;
    folder += '\\';
    if (replaceFirst)
        return CreateStream(folder + "1.dat");
    // Takes the first gap: with "1.dat" and "3.dat" present the new stream is "2.dat".
    for (uint64_t n = 1;; ++n) {
        std::string path = folder + std::to_string(n) + ".dat";
        if (!StreamExists(path))
            return CreateStream(path);
    }
}

bool CAnalysisCache::OpenWriteStreamForTime(const KeyList& keys, time_t time)
{
    std::string folder = GetKeyFolder(keys);
    if (folder.empty())
        return false;
    return OpenDayStream(time, folder, true);
}

bool CAnalysisCache::OpenDayStream(time_t time, const std::string& folderPath, bool monthMode)
{
    if (!m_storage)
        return false;
    std::string folder = folderPath;
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    std::string day, month;
    if (!DayAndMonthText(time, day, month)) {
        m_lastError = "Invalid time";
        return false;
    }
    if (monthMode) {
        // The data of a month collect in one staging stream until the month has
        // day streams of its own.
        std::string staging = folder + month + "XX.dat";
        bool useStaging = true;
        if (!StreamExists(staging)) {
            try {
                // Asked only when there is no staging stream. Any match of "201301*.dat" means
                // that January already has day streams, so new data go straight to the stream of
                // their day.
                useStaging = m_storage->List(folder + month + "*.dat").empty();
            } catch (const std::exception& e) {
                SetStorageError(e);
                return false;
            }
        }
        if (useStaging) {
            // OpenStream and CreateStream both clear m_staging, so it can be set only after them.
            // Together with m_appending it lets CloseWriteStream decide on a split.
            bool opened = StreamExists(staging) ? OpenStream(staging, true) : CreateStream(staging);
            if (opened)
                m_staging = true;
            return opened;
        }
    }
    std::string path = folder + day + ".dat";
    return StreamExists(path) ? OpenStream(path, true) : CreateStream(path);
}

// ---------------------------------------------------------------------------
// Opening and closing streams

bool CAnalysisCache::CreateStream(const std::string& path)
{
    // Replaces whatever stream the path had. m_appending stays false for a new stream, so a
    // staging stream is not split in the session step that creates it.
    if (!m_storage || m_writeStream || m_openMode == 2 || path.empty())
        return false;
    try {
        if (m_storage->Exists(path))
            m_storage->DeleteStream(path);
        m_writeStream = m_storage->CreateStream(path);
    } catch (const std::exception& e) {
        SetStorageError(e);
        return false;
    }
    m_writeStreamName = path;
    m_appending = false;
    m_staging = false;
    m_writeFill = 0;
    return true;
}

bool CAnalysisCache::OpenStream(const std::string& path, bool forWriting)
{
    // One stream for reading and one for writing may be open together, but not two of a kind.
    if (!m_storage || path.empty() || (forWriting ? m_writeStream != nullptr : m_readStream != nullptr))
        return false;
    try {
        if (forWriting) {
            m_writeStream = m_storage->OpenStream(path, true);
            m_writeStreamName = path;
            m_writeFill = 0;
            m_appending = true;
            m_staging = false;
        } else {
            m_readStream = m_storage->OpenStream(path, false);
            m_readStreamName = path;
            // Marks the buffer as empty, or bytes of the stream read before would be handed out as
            // the start of this one. The error flag is cleared here and not when a stream closes,
            // so it can still be asked for afterwards.
            m_readPos = m_lastValid = -1;
            m_readError = false;
        }
    } catch (const std::exception& e) {
        SetStorageError(e);
        return false;
    }
    return true;
}

std::unique_ptr<StorageStream> CAnalysisCache::OpenStreamReader(const std::string& path)
{
    // The stream belongs to the caller and does not touch m_readStream or its buffer, so several
    // can be read side by side. It must be gone before the cache is closed.
    if (!m_storage || path.empty())
        return nullptr;
    try {
        return m_storage->OpenStream(path, false);
    } catch (const std::exception& e) {
        SetStorageError(e);
        return nullptr;
    }
}

bool CAnalysisCache::CloseWriteStream()
{
    if (!m_storage || !m_writeStream)
        return false;
    // Buffered records go to the stream before it is closed, or they would be missing from both
    // the stream and its size.
    bool ok = FlushWriteBuffer();
    bool split = m_appending && m_staging;
    int64_t size = 0;
    try {
        if (ok)
            m_writeStream->Close();
        size = m_writeStream->Size();
    } catch (const std::exception& e) {
        SetStorageError(e);
        ok = false;
    }
    // Everything about the stream is cleared before a split, because SplitMonthStream refuses to
    // run while m_writeStream is set and opens its day streams through the same members. Those
    // have m_staging false, so closing them does not split again.
    m_writeStream.reset();
    m_writeFill = 0;
    std::string name;
    name.swap(m_writeStreamName);
    m_appending = m_staging = false;
    // A staging stream that existed before and has grown past the threshold is
    // broken up into day streams.
    if (ok && split && size > kSplitThreshold && !SplitMonthStream(name))
        ok = false;
    return ok;
}

bool CAnalysisCache::CloseReadStream()
{
    if (!m_storage || !m_readStream)
        return false;
    m_readStream.reset();
    m_readStreamName.clear();
    m_readPos = m_lastValid = -1;
    return true;
}

bool CAnalysisCache::CloseStreams()
{
    // Having nothing open counts as success here, whereas the two methods called return false
    // without a stream. When the write stream fails, the read stream stays open.
    if (m_writeStream && !CloseWriteStream())
        return false;
    if (m_readStream && !CloseReadStream())
        return false;
    return true;
}

bool CAnalysisCache::SplitMonthStream(const std::string& stagingPath)
{
    // Moves each record of a staging stream to the stream of its UTC day and then deletes the
    // staging stream. Time 1358035200 divided by 86400 is day 15718, so that record goes to
    // "20130113.dat".
    if (!m_storage || m_writeStream || m_openMode == 2)
        return false;
    std::string folder = StorageFolderOf(stagingPath);
    std::unique_ptr<StorageStream> reader;
    try {
        // From here to ReleaseSavepoint the changes can be undone by themselves, without the
        // transaction around them. There is only one level, so splits cannot nest.
        m_storage->BeginSavepoint();
    } catch (const std::exception& e) {
        SetStorageError(e);
        return false;
    }
    try {
        reader = m_storage->OpenStream(stagingPath, false);
    } catch (const std::exception& e) {
        SetStorageError(e);
        // A savepoint left open would make every later split fail.
        try {
            // A second failure is swallowed, so that m_lastError keeps the first cause.
            m_storage->RollbackToSavepoint();
        } catch (const std::exception&) {
        }
        return false;
    }
    // Reads the staging stream through a buffer of its own, so that a read stream
    // the caller has open keeps its place.
    std::vector<uint8_t> buffer(kReadBufferSize);
    size_t pos = 0, end = 0;
    auto readBytes = [&](uint8_t* out, size_t n) -> size_t {
        // Returns fewer than n bytes only at the end of the stream. The caller can therefore take
        // 0 bytes of a head as a clean end and 1 to 3 as a record cut short.
        size_t got = 0;
        while (got < n) {
            if (pos == end) {
                end = reader->Read(buffer.data(), buffer.size());
                pos = 0;
                if (end == 0)
                    break;
            }
            size_t take = std::min(n - got, end - pos);
            std::memcpy(out + got, buffer.data() + pos, take);
            pos += take;
            got += take;
        }
        return got;
    };
    bool ok = true;
    try {
        std::vector<uint8_t> payload;
        bool haveDay = false;
        time_t currentDay = 0;
        for (;;) {
            uint8_t head[4];
            size_t got = readBytes(head, 4);
            if (got == 0)
                break;
            uint32_t length = GetU32(head);
            // Every record of a staging stream carries its time; anything else
            // means the stream is damaged and stays as it is.
            if (got < 4 || length < 4 || length > kMaxRecordLength) {
                m_lastError = kCorrupted;
                ok = false;
                break;
            }
            // Sized only after the length was checked, so a damaged length cannot ask for a huge
            // block of memory.
            payload.resize(length);
            if (readBytes(payload.data(), length) != length) {
                m_lastError = kCorrupted;
                ok = false;
                break;
            }
            uint32_t t = GetU32(payload.data());
            time_t day = time_t(t) / 86400;
            // A run of records of one day shares one open stream. When a day comes up again later,
            // OpenDayStream finds its stream and appends to it, so the records need not be sorted.
            // haveDay is needed because day 0 is a real day.
            if (!haveDay || day != currentDay) {
                if (m_writeStream && !CloseWriteStream()) {
                    ok = false;
                    break;
                }
                if (!OpenDayStream(t, folder, false)) {
                    ok = false;
                    break;
                }
                haveDay = true;
                currentDay = day;
            }
            // The payload starts with the time, which this call writes again by itself, so only
            // the rest is passed on. 4 + (length - 4) gives the same length, and the record
            // arrives unchanged.
            if (!WriteTimedRecordParts(t, payload.data() + 4, length - 4, nullptr, 0, nullptr, 0)) {
                ok = false;
                break;
            }
        }
        if (ok && m_writeStream && !CloseWriteStream())
            ok = false;
        // The reader lets go of the staging stream before that is deleted. The deletion lies
        // inside the savepoint, so a failure there also brings the stream back.
        reader.reset();
        if (ok) {
            m_storage->DeleteStream(stagingPath);
            m_storage->ReleaseSavepoint();
        }
    } catch (const std::exception& e) {
        SetStorageError(e);
        ok = false;
    }
    // The streams must be gone before RollbackToSavepoint, and buffered records of the unfinished
    // day stream are dropped, not flushed.
    if (!ok) {
        // Nothing moves unless everything moves: the staging stream keeps every
        // record and the day streams lose what this split added.
        m_writeStream.reset();
        m_writeStreamName.clear();
        m_writeFill = 0;
        m_appending = m_staging = false;
        reader.reset();
        try {
            m_storage->RollbackToSavepoint();
        } catch (const std::exception& e) {
            SetStorageError(e);
        }
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Records

bool CAnalysisCache::WriteRaw(const void* data, size_t n)
{
    // Goes past the buffer, so whoever calls it must have flushed first; otherwise the bytes would
    // overtake records still waiting there.
    try {
        m_writeStream->Write(data, n);
    } catch (const std::exception& e) {
        SetStorageError(e);
        return false;
    }
    return true;
}

bool CAnalysisCache::FlushWriteBuffer()
{
    if (m_writeFill == 0)
        return true;
    // The fill is reset before the write, so bytes of a failed write are not offered a second
    // time.
    uint32_t fill = m_writeFill;
    m_writeFill = 0;
    return WriteRaw(m_writeBuffer.data(), fill);
}

bool CAnalysisCache::WriteRecordImpl(const uint32_t* time, const void* const* parts, const size_t* lengths,
                                     int count)
{
    // A record is a 4-byte length, the time if there is one, and the parts joined together. The
    // length counts the time but not itself: a timed record with parts of 10 and 5 bytes stores 19
    // and takes 23 bytes in the stream.
    size_t total = time ? 4 : 0;
    // Each part is checked before it is added, so the sum cannot overflow and pass the check on
    // the total.
    for (int i = 0; i < count; ++i) {
        if (lengths[i] > kMaxRecordLength)
            return false;
        total += lengths[i];
    }
    if (m_writeBuffer.empty() || total > kMaxRecordLength || !m_storage || !m_writeStream)
        return false;
    uint32_t length = static_cast<uint32_t>(total);
    // Records are not divided between two fills of the buffer: one that does not fit behind the
    // waiting bytes has them written out first.
    if (m_writeFill + 4 + length > kWriteBufferSize && m_writeFill > 0 && !FlushWriteBuffer())
        return false;
    uint8_t head[8];
    PutU32(head, length);
    size_t headSize = 4;
    if (time) {
        PutU32(head + 4, *time);
        headSize = 8;
    }
    // A record larger than the whole buffer is written directly below. The buffer is empty by
    // then, since such a record never fits behind waiting bytes and has forced a flush.
    if (4 + length <= kWriteBufferSize) {
        uint8_t* out = m_writeBuffer.data() + m_writeFill;
        std::memcpy(out, head, headSize);
        out += headSize;
        for (int i = 0; i < count; ++i) {
            // A part of length 0 may come with a null pointer, as in SplitMonthStream, and memcpy
            // must not be given one.
            if (lengths[i] > 0) {
                std::memcpy(out, parts[i], lengths[i]);
                out += lengths[i];
            }
        }
        m_writeFill += 4 + length;
        return true;
    }
    if (!WriteRaw(head, headSize))
        return false;
    for (int i = 0; i < count; ++i)
        if (lengths[i] > 0 && !WriteRaw(parts[i], lengths[i]))
            return false;
    return true;
}

bool CAnalysisCache::WriteRecord(const void* data, size_t length)
{
    const void* parts[1] = {data};
    size_t lengths[1] = {length};
    return WriteRecordImpl(nullptr, parts, lengths, 1);
}

bool CAnalysisCache::WriteRecordParts(const void* p1, size_t l1, const void* p2, size_t l2, const void* p3,
                                      size_t l3)
{
    const void* parts[3] = {p1, p2, p3};
    size_t lengths[3] = {l1, l2, l3};
    return WriteRecordImpl(nullptr, parts, lengths, 3);
}

bool CAnalysisCache::WriteTimedRecordParts(uint32_t time, const void* p1, size_t l1, const void* p2, size_t l2,
                                           const void* p3, size_t l3)
{
    const void* parts[3] = {p1, p2, p3};
    size_t lengths[3] = {l1, l2, l3};
    return WriteRecordImpl(&time, parts, lengths, 3);
}

bool CAnalysisCache::WriteFramedRecords(const void* data, size_t length)
{
    // The bytes must already be whole records with their length heads in front; they are stored as
    // they are, and ReadRecord later takes them apart.
    if (m_writeBuffer.empty() || !m_storage || !m_writeStream)
        return false;
    if (length == 0)
        return true;
    if (m_writeFill + length <= kWriteBufferSize) {
        std::memcpy(m_writeBuffer.data() + m_writeFill, data, length);
        m_writeFill += static_cast<uint32_t>(length);
        return true;
    }
    // The stream cuts its bytes into pieces of its own whatever the sizes
    // of the writes, so a large run goes to it directly.
    return FlushWriteBuffer() && WriteRaw(data, length);
}

// Overwrites the whole buffer, so it may be called only when all its bytes are used up. False
// means either the end of the stream or a failed read; m_readError tells which.
bool CAnalysisCache::Refill()
{
    size_t n = 0;
    try {
        n = m_readStream->Read(m_readBuffer.data(), m_readBuffer.size());
    } catch (const std::exception& e) {
        SetStorageError(e);
        m_readError = true;
        return false;
    }
    if (n == 0)
        return false;
    m_readPos = 0;
    // The index of the last byte, not a count: 100 bytes read give 99.
    m_lastValid = static_cast<int32_t>(n) - 1;
    return true;
}

// Collects n bytes across as many refills as it takes. On false some of them may already be in
// out. With n = 0 it succeeds without reading, so an empty record at the very end of a stream is
// fine.
bool CAnalysisCache::ReadBytes(uint8_t* out, uint32_t n)
{
    uint32_t got = 0;
    while (got < n) {
        if (m_readPos < 0 || m_readPos > m_lastValid) {
            if (!Refill())
                return false;
        }
        uint32_t avail = static_cast<uint32_t>(m_lastValid - m_readPos + 1);
        uint32_t take = std::min(n - got, avail);
        std::memcpy(out + got, m_readBuffer.data() + m_readPos, take);
        m_readPos += static_cast<int32_t>(take);
        got += take;
    }
    return true;
}

// The pointer leads into m_recordBuffer and holds only until the next call, which overwrites or
// moves that buffer. Null comes at the clean end as well as on damage or a failed read, and
// m_readError separates them. An empty record returns the buffer with length 0.
const uint8_t* CAnalysisCache::ReadRecord(uint32_t& length)
{
    if (!m_storage || !m_readStream)
        return nullptr;
    uint8_t head[4];
    // The end of the stream is only a clean end before the first length byte.
    if (m_readPos < 0 || m_readPos > m_lastValid) {
        if (!Refill())
            return nullptr;
    }
    if (!ReadBytes(head, 4)) {
        // When the flag is already set, Refill met a storage failure and stored its text, which
        // must not be replaced by the general one.
        if (!m_readError)
            m_lastError = kCorrupted;
        m_readError = true;
        return nullptr;
    }
    length = GetU32(head);
    if (length > kMaxRecordLength) {
        m_lastError = kCorrupted;
        m_readError = true;
        return nullptr;
    }
    // A quarter is added as reserve, so slowly growing records do not reallocate each time: 8000
    // bytes reserve 10000. The old contents may be lost because the record is read after this.
    if (length > m_recordCapacity) {
        m_recordCapacity = length + length / 4;
        m_recordBuffer.assign(m_recordCapacity, 0);
    } else if (m_recordCapacity > kMinRecordCapacity && length < m_recordCapacity / 4) {
        // Gives memory back after a rare large record, but only when the new one needs less than a
        // quarter of the buffer, so mixed sizes do not make it grow and shrink in turn. The
        // capacity never falls below the minimum.
        m_recordCapacity = std::max(length + length / 4, kMinRecordCapacity);
        m_recordBuffer.assign(m_recordCapacity, 0);
        m_recordBuffer.shrink_to_fit();
    }
    if (!ReadBytes(m_recordBuffer.data(), length)) {
        if (!m_readError)
            m_lastError = kCorrupted;
        m_readError = true;
        return nullptr;
    }
    return m_recordBuffer.data();
}

// Shortens a storage message for use in a text that names the file already. For the path "a.db",
// "Cannot open storage file a.db: disk full" becomes "disk full", and "a.db is locked" becomes "It
// is locked". Other texts come back unchanged.
std::string CAnalysisCache::CauseFor(const std::string& text, const std::string& path)
{
    if (path.empty())
        return text;
    std::string cause = text;
    // "Cannot <verb> storage file <path>: "
    if (cause.rfind("Cannot ", 0) == 0) {
        const std::string named = " storage file " + path + ": ";
        const std::size_t at = cause.find(named);
        // "Cannot " is 7 characters long, so the next space after it must be the one where the
        // named part begins. This holds only for a verb of one word; any other wording is kept
        // whole.
        if (at != std::string::npos && cause.find(' ', 7) == at)
            cause.erase(0, at + named.size());
    }
    if (cause.size() > path.size() && cause.rfind(path + " ", 0) == 0)
        cause = "It" + cause.substr(path.size());
    return cause;
}
