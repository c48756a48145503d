#pragma once

// Resolving client addresses to host names before a log is read: the lookup
// phase reads the log once, looks up every IPv4 client address that the DNS
// cache does not know yet, a bounded number at once, and adds the answers to
// the cache; the reading of the log that follows puts the cached names in
// place of the addresses.

#include "analysis/LogReader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

class CAnalyzer;
class DNSCache;

// What a reverse lookup gave.
enum class HostNameAnswer {
    Name,      // a name (still to be checked: it is outside input)
    NoName,    // the address has no name: cached as such, not asked again
    TryLater,  // a passing failure (EAI_AGAIN and the like): nothing is cached
};

// Reverse lookups of IPv4 addresses (first octet in the low byte). Called
// from several lookup threads at once.
class HostNameResolver {
public:
    virtual ~HostNameResolver() = default;
    virtual HostNameAnswer Resolve(uint32_t address, std::string& name) = 0;
};

// The system's resolver (getnameinfo with NI_NAMEREQD).
class SystemHostNameResolver final : public HostNameResolver {
public:
    HostNameAnswer Resolve(uint32_t address, std::string& name) override;
};

// A name from outside (a PTR answer, the DNS cache file) is used only when it
// is a plain host name: labels of letters, digits, '-' and '_' of 1 to 63
// characters separated by single dots, 253 characters at most (a final dot
// is allowed). Anything else could carry markup or control characters into
// a report.
bool IsAcceptableHostName(std::string_view name);

// The DNS cache as the reader's host-name source: names that are not
// acceptable host names are not used (the address stays).
class DnsCacheHostNameSource final : public HostNameSource {
public:
    explicit DnsCacheHostNameSource(const DNSCache& cache) : m_cache(cache) {}
    bool LookupHostName(uint32_t address, char* out, size_t size) override;

private:
    const DNSCache& m_cache;
};

// Lookups run on up to `limit` threads of their own; each answer goes into
// the cache. The analysis thread adds addresses and waits for the lookups on
// a condition variable.
class DnsLookupQueue {
public:
    // cancel: a set flag ends the waits of Add and drops the lookups that
    // have not started.
    DnsLookupQueue(HostNameResolver& resolver, DNSCache& cache, int32_t limit, const std::atomic<bool>& cancel);
    // Drops the lookups that have not started and waits for the running ones.
    ~DnsLookupQueue();
    DnsLookupQueue(const DnsLookupQueue&) = delete;
    DnsLookupQueue& operator=(const DnsLookupQueue&) = delete;

    // Starts a lookup of the address unless the cache holds it or this queue
    // took it already. While `limit` lookups are under way it waits for one
    // to end; false when the cancel flag ended that wait (nothing started).
    bool Add(uint32_t address);
    // Lookups started and not yet ended.
    int32_t Pending() const;
    // Waits until the number of pending lookups is no longer `known`, or at
    // most `timeout`; gives the number then.
    int32_t WaitForChange(int32_t known, std::chrono::milliseconds timeout);
    // Drops the lookups that have not started yet (after a cancel).
    void DropWaiting();

private:
    void Work();
    int32_t PendingLocked() const { return static_cast<int32_t>(m_waiting.size()) + m_running; }

    HostNameResolver& m_resolver;
    DNSCache& m_cache;
    const int32_t m_limit;
    const std::atomic<bool>& m_cancel;

    mutable std::mutex m_lock;
    std::condition_variable m_work;  // an address is waiting, or the queue stops
    std::condition_variable m_done;  // a lookup ended or was dropped
    std::deque<uint32_t> m_waiting;
    std::unordered_set<uint32_t> m_taken;
    int32_t m_running = 0;
    int32_t m_idle = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// The lookup phase of one log (or ZIP member) before its analysis: reads it
// from the resume line (going to resumeOffset with readerState where the
// reader can, see CLogReader::SetResumeOffset) with the source's reader
// settings, host names left as logged, and looks up its new addresses in the
// cache of the environment (CAnalyzerEnvironment::GetDnsLookupCache). Shows "DNS Lookup for <file>" and
// its progress; a log that cannot be opened is reported under "Log" and
// cancels the analysis. Returns once every lookup it started has ended.
void LookupHostNames(CAnalyzer& analyzer, DNSCache& cache, int32_t source, const std::string& path,
                     const std::string& name, const std::string& member, int64_t resumeLine, bool holdTail,
                     int64_t resumeOffset = -1, const std::string& readerState = std::string());
