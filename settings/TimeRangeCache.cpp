/*
 * Keeps a bounded, least recently used store of time values per log and format, filled from a
 * binary file. The list holds the entries in order of use and the index points into it, so a
 * change has to keep both in step under the lock. Load and Record both go through PutLocked and
 * thus treat duplicates and the limit alike. Lookup answers only while the caller's signature
 * equals the stored one.
 */
#include "settings/TimeRangeCache.h"

#include "foundation/FileUtils.h"
#include "settings/DataFolder.h"
#include "settings/LogSource.h"

#include <fstream>
#include <iterator>

namespace {

// Low byte first: the bytes 2, 0 give 2. The casts stop bytes from 0x80 up from being
// sign-extended. There is no bounds check here or in GetI32; the caller must have made sure that
// the bytes exist.
uint16_t GetU16(const std::string& bytes, std::size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

int32_t GetI32(const std::string& bytes, std::size_t at)
{
    uint32_t v = 0;
    // Runs from the highest byte down; four bytes of 0xFF give -1.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return static_cast<int32_t>(v);
}

} // namespace

void TimeRangeCache::SetLogCacheFolder(std::string folder)
{
    // GetFilePath appends the file name directly, so the '/' must be there. An empty folder stays
    // empty and selects the default.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    m_logCacheFolder = std::move(folder);
}

std::string TimeRangeCache::GetFilePath() const
{
    return (m_logCacheFolder.empty() ? GetAppDataFolder("LogCache") : m_logCacheFolder) + "TimeRangeCache.dat";
}

std::string TimeRangeCache::MakeKey(const CLogFormat& format, std::string_view logName)
{
    std::string key(logName);
    const std::string formatKey = format.GetKeyText();
    if (!formatKey.empty()) {
        key += '\n';
        key += formatKey;
    }
    return key;
}

// The caller must hold m_lock; the mutex is not recursive, so it cannot be taken again here.
void TimeRangeCache::PutLocked(std::string key, std::string signature, const TimeRangeValues& values)
{
    const auto found = m_index.find(key);
    if (found != m_index.end()) {
        found->second->signature = std::move(signature);
        found->second->values = values;
        // splice moves the element without invalidating its iterator, so the index needs no
        // update.
        m_order.splice(m_order.end(), m_order, found->second);
    } else {
        m_order.push_back(Entry{key, std::move(signature), values});
        m_index.emplace(std::move(key), std::prev(m_order.end()));
        // With a limit of 2, adding c after a and b drops a. The index entry goes first, while the
        // key in the list still exists. A limit of 0 drops even the new entry.
        while (m_order.size() > m_limit) {
            m_index.erase(m_order.front().key);
            m_order.pop_front();
        }
    }
    m_changed = true;
}

void TimeRangeCache::Load()
{
    const std::string path = GetFilePath();
    CreateFolderPath(path.substr(0, path.rfind('/') + 1), 0700);
    std::lock_guard<std::mutex> guard(m_lock);
    m_order.clear();
    m_index.clear();
    std::ifstream file(path, std::ios::binary);
    if (file) {
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.size() >= 2 && GetU16(bytes, 0) == 2) {
            std::size_t at = 2;
            // A record is a 2-byte length, not counting itself, then key length, key, signature
            // length, signature and 32 bytes of values. A key of 5 and a signature of 3 bytes need
            // 2 + 5 + 2 + 3 + 32 = 44. A length out of range ends the loop, as the next record can
            // no longer be located.
            while (at + 2 <= bytes.size()) {
                const std::size_t length = GetU16(bytes, at);
                if (length < 1 || length > 4000 || at + 2 + length > bytes.size())
                    break;
                const std::size_t record = at + 2;
                const std::size_t end = record + length;
                // Set from the record length, so bytes left over behind the values are skipped.
                at = end;
                if (length < 2)
                    break;
                const auto keyLength = static_cast<int16_t>(GetU16(bytes, record));
                // Lengths from 0x8000 up are negative as int16_t and must be refused before the
                // cast to size_t.
                if (keyLength < 0 || keyLength > 4000)
                    break;
                std::size_t p = record + 2;
                // The extra 2 reserve room for the signature length read next.
                if (p + static_cast<std::size_t>(keyLength) + 2 > end)
                    break;
                std::string key = bytes.substr(p, static_cast<std::size_t>(keyLength));
                p += static_cast<std::size_t>(keyLength);
                const std::size_t signatureLength = GetU16(bytes, p);
                p += 2;
                if (signatureLength > 4000 || p + signatureLength + 32 > end)
                    break;
                std::string signature = bytes.substr(p, signatureLength);
                p += signatureLength;
                TimeRangeValues values;
                values.firstHitTime = GetI32(bytes, p);
                values.lastHitTime = GetI32(bytes, p + 4);
                for (std::size_t i = 0; i < 5; ++i)
                    values.further[i] = GetI32(bytes, p + 8 + 4 * i);
                values.finalValue = GetI32(bytes, p + 28);
                // Records are taken as oldest first: a repeated key keeps its last values, and
                // above the limit the earliest records go.
                PutLocked(std::move(key), std::move(signature), values);
            }
        }
    }
    m_fileSignature = ::GetFileSignature(path);
    // PutLocked has set the flag for each record, so it is cleared only after reading.
    m_changed = false;
}

bool TimeRangeCache::Lookup(const CLogFormat& format, std::string_view logName, std::string_view signature,
                            TimeRangeValues& values)
{
    if (logName.empty() || signature.empty())
        return false;
    const std::string key = MakeKey(format, logName);
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return false;
    if (found->second->signature != signature) {
        // The log changed since it was recorded: it has to be read again.
        m_order.erase(found->second);
        // Erased after the list element, because found supplies the iterator to it.
        m_index.erase(found);
        m_changed = true;
        return false;
    }
    // A hit makes the entry the newest but leaves m_changed alone: a new order by itself does not
    // count as a change.
    m_order.splice(m_order.end(), m_order, found->second);
    values = found->second->values;
    return true;
}

void TimeRangeCache::Record(const CLogFormat& format, std::string_view logName, std::string_view signature,
                            const TimeRangeValues& values)
{
    if (logName.empty() || signature.empty())
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    PutLocked(MakeKey(format, logName), std::string(signature), values);
}

void TimeRangeCache::Remove(const CLogFormat& format, std::string_view logName)
{
    const std::string key = MakeKey(format, logName);
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return;
    // Removes the entry whatever its signature.
    m_order.erase(found->second);
    m_index.erase(found);
    m_changed = true;
}

std::size_t TimeRangeCache::GetCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_order.size();
}

bool TimeRangeCache::IsChanged() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_changed;
}
