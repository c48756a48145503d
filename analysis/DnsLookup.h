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
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

class CAnalyzer;
class DNSCache;
class KeptBytes;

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
    // True for a resolver that lives as long as the program: a cancelled
    // phase may then leave its running lookups behind instead of waiting
    // for them (a query to a name server that does not answer takes many
    // seconds); their answers are dropped.
    virtual bool OutlivesLookups() const { return false; }
};

// The system's resolver (getnameinfo with NI_NAMEREQD).
class SystemHostNameResolver final : public HostNameResolver {
public:
    HostNameAnswer Resolve(uint32_t address, std::string& name) override;
    // The one the phase uses; it is never destroyed before the program ends.
    static SystemHostNameResolver& Instance();
    bool OutlivesLookups() const override { return true; }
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
    // Drops the lookups that have not started and waits for the running ones;
    // after Abandon, leaves them running instead.
    ~DnsLookupQueue();
    DnsLookupQueue(const DnsLookupQueue&) = delete;
    DnsLookupQueue& operator=(const DnsLookupQueue&) = delete;

    // Starts a lookup of the address unless the cache holds it or this queue
    // took it already. While `limit` lookups are under way it waits for one
    // to end; false when the cancel flag ended that wait (nothing started).
    bool Add(uint32_t address);
    // Lookups started and not yet ended.
    int32_t Pending() const;
    // Addresses taken for a lookup so far.
    int32_t Taken() const;
    int32_t Limit() const { return m_limit; }
    // Waits until the number of pending lookups is no longer `known`, or at
    // most `timeout`; gives the number then.
    int32_t WaitForChange(int32_t known, std::chrono::milliseconds timeout);
    // Drops the lookups that have not started yet (after a cancel).
    void DropWaiting();
    // Gives up the running lookups (after a cancel): their answers are
    // dropped and nothing waits for them. Only for a resolver that outlives
    // the lookups; false, and nothing changes, for any other.
    bool Abandon();

private:
    // What the lookup threads share with the queue; it lives on while an
    // abandoned thread still runs.
    struct Shared {
        Shared(HostNameResolver& r, DNSCache& c) : resolver(r), cache(c) {}
        HostNameResolver& resolver;
        DNSCache& cache;  // not touched once abandoned
        std::mutex lock;
        std::condition_variable work;  // an address is waiting, or the queue stops
        std::condition_variable done;  // a lookup ended or was dropped
        std::deque<uint32_t> waiting;
        std::unordered_set<uint32_t> taken;
        int32_t running = 0;
        int32_t idle = 0;
        bool stop = false;
        bool abandoned = false;
        int32_t PendingLocked() const { return static_cast<int32_t>(waiting.size()) + running; }
    };
    static void Work(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
    const int32_t m_limit;
    const std::atomic<bool>& m_cancel;
    std::vector<std::thread> m_threads;
};

// The lookup phase of one log (or ZIP member) before its analysis: reads it
// from the resume line (going to resumeOffset with readerState where the
// reader can, see CLogReader::SetResumeOffset) with the source's reader
// settings, host names left as logged, and looks up its new addresses in the
// cache of the environment (CAnalyzerEnvironment::GetDnsLookupCache). Shows "DNS Lookup for <file>" and
// its progress; a log that cannot be opened is reported under "Log" and
// cancels the analysis. Returns once every lookup it started has ended.
// `kept`: the log's data unpacked before (PackedDataFault), read in place
// of the file.
void LookupHostNames(CAnalyzer& analyzer, DNSCache& cache, int32_t source, const std::string& path,
                     const std::string& name, const std::string& member, int64_t resumeLine, bool holdTail,
                     int64_t resumeOffset = -1, const std::string& readerState = std::string(),
                     std::shared_ptr<const KeptBytes> kept = nullptr);
