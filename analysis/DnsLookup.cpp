#include "analysis/DnsLookup.h"

#include "analysis/Analyzer.h"
#include "analysis/LogText.h"
#include "foundation/FileUtils.h"
#include "platform/KeptSource.h"
#include "platform/ZipArchive.h"
#include "settings/DnsCache.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>

HostNameAnswer SystemHostNameResolver::Resolve(uint32_t address, std::string& name)
{
    name.clear();
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = 0;
    // The first octet is the low byte, and comes first in network order.
    const uint8_t octets[4] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
    std::memcpy(&socketAddress.sin_addr, octets, sizeof octets);
    char host[NI_MAXHOST];
    const int result = ::getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress, host,
                                     sizeof host, nullptr, 0, NI_NAMEREQD);
    if (result == 0) {
        name = host;
        return HostNameAnswer::Name;
    }
    // The address has no name, or the name servers said so for good; any
    // other failure may pass and is asked again by a later analysis.
    if (result == EAI_NONAME || result == EAI_FAIL)
        return HostNameAnswer::NoName;
    return HostNameAnswer::TryLater;
}

SystemHostNameResolver& SystemHostNameResolver::Instance()
{
    // Never destroyed: a lookup left running by a cancel may still use it
    // while the program ends.
    static SystemHostNameResolver* const resolver = new SystemHostNameResolver;
    return *resolver;
}

bool IsAcceptableHostName(std::string_view name)
{
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    if (name.empty() || name.size() > 253)
        return false;
    size_t label = 0;
    for (const char c : name) {
        if (c == '.') {
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
        if (++label > 63)
            return false;
    }
    return label > 0;
}

bool DnsCacheHostNameSource::LookupHostName(uint32_t address, char* out, size_t size)
{
    if (size == 0)
        return false;
    const std::string name = m_cache.Lookup(address);
    if (name.empty() || !IsAcceptableHostName(name))
        return false;
    logtext::CopyField(out, size, name.data(), name.size());
    return true;
}

// ---------------------------------------------------------------- the queue

DnsLookupQueue::DnsLookupQueue(HostNameResolver& resolver, DNSCache& cache, int32_t limit,
                               const std::atomic<bool>& cancel)
    : m_shared(std::make_shared<Shared>(resolver, cache)), m_limit(limit > 0 ? limit : 1), m_cancel(cancel)
{
}

DnsLookupQueue::~DnsLookupQueue()
{
    bool abandoned = false;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->waiting.clear();
        m_shared->stop = true;
        abandoned = m_shared->abandoned;
    }
    m_shared->work.notify_all();
    for (std::thread& thread : m_threads) {
        if (abandoned)
            thread.detach();
        else
            thread.join();
    }
}

bool DnsLookupQueue::Add(uint32_t address)
{
    Shared& shared = *m_shared;
    std::unique_lock<std::mutex> lock(shared.lock);
    if (shared.taken.count(address) != 0 || shared.cache.Contains(address))
        return true;
    // The cancel flag is no condition of its own: the wait looks at it again
    // at least every 50 ms.
    while (shared.PendingLocked() >= m_limit) {
        if (m_cancel.load(std::memory_order_relaxed))
            return false;
        shared.done.wait_for(lock, std::chrono::milliseconds(50));
    }
    shared.taken.insert(address);
    shared.waiting.push_back(address);
    if (shared.idle == 0 && static_cast<int32_t>(m_threads.size()) < m_limit) {
        try {
            m_threads.emplace_back(&DnsLookupQueue::Work, m_shared);
        } catch (const std::system_error&) {
            // No thread to be had: the address stays taken and gets no name in
            // this run, unless a running thread takes it.
            if (m_threads.empty()) {
                shared.waiting.pop_back();
                return true;
            }
        }
    }
    lock.unlock();
    shared.work.notify_one();
    return true;
}

int32_t DnsLookupQueue::Pending() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->PendingLocked();
}

int32_t DnsLookupQueue::Taken() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return static_cast<int32_t>(m_shared->taken.size());
}

int32_t DnsLookupQueue::WaitForChange(int32_t known, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_shared->lock);
    m_shared->done.wait_for(lock, timeout, [&] { return m_shared->PendingLocked() != known; });
    return m_shared->PendingLocked();
}

void DnsLookupQueue::DropWaiting()
{
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->waiting.clear();
    }
    m_shared->done.notify_all();
}

bool DnsLookupQueue::Abandon()
{
    if (!m_shared->resolver.OutlivesLookups())
        return false;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->waiting.clear();
        m_shared->abandoned = true;
        m_shared->running = 0;
    }
    m_shared->done.notify_all();
    return true;
}

void DnsLookupQueue::Work(const std::shared_ptr<Shared>& sharedState)
{
    // The thread's own reference keeps the shared part alive after the queue.
    const std::shared_ptr<Shared> keep = sharedState;
    Shared& shared = *keep;
    std::unique_lock<std::mutex> lock(shared.lock);
    for (;;) {
        while (shared.waiting.empty() && !shared.stop) {
            ++shared.idle;
            shared.work.wait(lock);
            --shared.idle;
        }
        if (shared.waiting.empty() || shared.abandoned)
            return;
        const uint32_t address = shared.waiting.front();
        shared.waiting.pop_front();
        ++shared.running;
        lock.unlock();
        std::string name;
        HostNameAnswer answer = HostNameAnswer::TryLater;
        try {
            answer = shared.resolver.Resolve(address, name);
        } catch (...) {
            answer = HostNameAnswer::TryLater;
        }
        if (answer == HostNameAnswer::Name && !IsAcceptableHostName(name))
            name.clear();
        lock.lock();
        // An abandoned lookup's phase is over: the cache may be gone.
        if (shared.abandoned)
            return;
        if (answer != HostNameAnswer::TryLater) {
            try {
                shared.cache.Add(address, answer == HostNameAnswer::Name ? name : std::string());
            } catch (...) {
                // Out of memory: the address simply stays unnamed.
            }
        }
        --shared.running;
        shared.done.notify_all();
    }
}

// ---------------------------------------------------------------- the phase

namespace {

// Three octets followed by ".x": an address masked in the log.
bool IsMaskedAddress(const char* host)
{
    const size_t length = std::strlen(host);
    return length > 4 && host[length - 2] == '.' && host[length - 1] == 'x';
}

std::string FinishingText(int32_t left)
{
    char text[96];
    std::snprintf(text, sizeof text, left == 1 ? "Finishing DNS lookup (%d thread left)..."
                                               : "Finishing DNS lookup (%d threads left)...",
                  static_cast<int>(left));
    return text;
}

} // namespace

void LookupHostNames(CAnalyzer& analyzer, DNSCache& cache, int32_t source, const std::string& path,
                     const std::string& name, const std::string& member, int64_t resumeLine, bool holdTail,
                     int64_t resumeOffset, const std::string& readerState,
                     std::shared_ptr<const KeptBytes> kept)
{
    CAnalyzerEnvironment& env = analyzer.GetEnvironment();
    LogReaderSettings settings = env.GetReaderSettings(source);
    // Every hit keeps its address here.
    settings.hostNames = nullptr;
    CLogReader reader(settings, analyzer.IsAllTime(), analyzer.GetRangeStart(), analyzer.GetRangeEnd());
    reader.SetHoldUnterminatedTail(holdTail);
    reader.SetResumeOffset(resumeOffset, readerState);
    std::string caption = "DNS Lookup for " + GetFileName(name);
    if (!member.empty())
        caption += "/" + ZipMemberDisplayName(member);
    analyzer.SetCaption(caption);
    try {
        reader.Open(path, member, resumeLine, nullptr, OpenKept(std::move(kept)));
    } catch (const std::exception& error) {
        analyzer.SetError(error.what(), "Log", "");
        analyzer.CancelFlag().store(true);
        return;
    }
    analyzer.SetProgress("Performing DNS Lookup: 0% (0 lines)", 0, true);

    HostNameResolver* resolver = env.GetHostNameResolver();
    DnsLookupQueue queue(resolver ? *resolver : SystemHostNameResolver::Instance(), cache, env.GetDnsLookupLimit(),
                         analyzer.CancelFlag());
    auto hit = std::make_unique<LogHit>();
    int percent = 0;
    int lastPercent = 0;
    int64_t lines = 0;
    bool eof = false;
    char text[96];
    // While the lookups run at their limit, reading waits for one to end;
    // the progress then tells of the lookups, not of a log that seems stuck.
    int32_t shownTaken = 0;
    int32_t shownPending = 0;
    auto showLookups = [&](int32_t taken, int32_t pending) {
        if (taken == shownTaken && pending == shownPending)
            return;
        std::snprintf(text, sizeof text, "Looking up host names: %d of %d", static_cast<int>(taken - pending),
                      static_cast<int>(taken));
        analyzer.SetProgress(text, lastPercent, false);
        shownTaken = taken;
        shownPending = pending;
    };
    while (!eof && !analyzer.IsCancelled()) {
        if (const int32_t pending = queue.Pending(); pending >= queue.Limit()) {
            showLookups(queue.Taken(), queue.WaitForChange(pending, std::chrono::milliseconds(100)));
            continue;
        }
        if (reader.ReadNextHit(percent, lines, *hit, eof) && hit->clientIPv4 != 0 && !IsMaskedAddress(hit->host))
            queue.Add(hit->clientIPv4);
        if (percent != lastPercent) {
            std::snprintf(text, sizeof text, "Performing DNS Lookup: %d%% (%lld lines)", percent,
                          static_cast<long long>(lines));
            analyzer.SetProgress(text, percent, false);
            lastPercent = percent;
        }
    }
    // A damaged log is looked up as far as it can be read: its analysis
    // reads as far and names the damage.
    analyzer.CloseLogReader(reader);
    // Without a cancel every answer is in the cache, whole, before the phase
    // returns. A cancel waits for the running lookups only when the resolver
    // cannot be left behind; the system's is, so Cancel ends the phase at
    // once even while the name servers do not answer.
    int32_t left = queue.Pending();
    analyzer.SetProgress(FinishingText(left), lastPercent, false);
    while (left > 0) {
        if (analyzer.IsCancelled()) {
            queue.DropWaiting();
            if (queue.Abandon()) {
                left = 0;
                break;
            }
        }
        const int32_t now = queue.WaitForChange(left, std::chrono::milliseconds(100));
        if (now != left) {
            left = now;
            analyzer.SetProgress(FinishingText(left), lastPercent, false);
        }
    }
    analyzer.SetProgress(FinishingText(0), lastPercent, true);
}
