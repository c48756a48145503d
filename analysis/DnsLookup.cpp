#include "analysis/DnsLookup.h"

#include "analysis/Analyzer.h"
#include "analysis/LogText.h"
#include "foundation/FileUtils.h"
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
    : m_resolver(resolver), m_cache(cache), m_limit(limit > 0 ? limit : 1), m_cancel(cancel)
{
}

DnsLookupQueue::~DnsLookupQueue()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_waiting.clear();
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

bool DnsLookupQueue::Add(uint32_t address)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_taken.count(address) != 0 || m_cache.Contains(address))
        return true;
    // The cancel flag is no condition of its own: the wait looks at it again
    // at least every 50 ms.
    while (PendingLocked() >= m_limit) {
        if (m_cancel.load(std::memory_order_relaxed))
            return false;
        m_done.wait_for(lock, std::chrono::milliseconds(50));
    }
    m_taken.insert(address);
    m_waiting.push_back(address);
    if (m_idle == 0 && static_cast<int32_t>(m_threads.size()) < m_limit) {
        try {
            m_threads.emplace_back(&DnsLookupQueue::Work, this);
        } catch (const std::system_error&) {
            // No thread to be had: the address stays taken and gets no name in
            // this run, unless a running thread takes it.
            if (m_threads.empty()) {
                m_waiting.pop_back();
                return true;
            }
        }
    }
    lock.unlock();
    m_work.notify_one();
    return true;
}

int32_t DnsLookupQueue::Pending() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return PendingLocked();
}

int32_t DnsLookupQueue::WaitForChange(int32_t known, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_done.wait_for(lock, timeout, [&] { return PendingLocked() != known; });
    return PendingLocked();
}

void DnsLookupQueue::DropWaiting()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_waiting.clear();
    }
    m_done.notify_all();
}

void DnsLookupQueue::Work()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        while (m_waiting.empty() && !m_stop) {
            ++m_idle;
            m_work.wait(lock);
            --m_idle;
        }
        if (m_waiting.empty())
            return;
        const uint32_t address = m_waiting.front();
        m_waiting.pop_front();
        ++m_running;
        lock.unlock();
        std::string name;
        HostNameAnswer answer = HostNameAnswer::TryLater;
        try {
            answer = m_resolver.Resolve(address, name);
        } catch (...) {
            answer = HostNameAnswer::TryLater;
        }
        if (answer == HostNameAnswer::Name && !IsAcceptableHostName(name))
            name.clear();
        if (answer != HostNameAnswer::TryLater) {
            try {
                m_cache.Add(address, answer == HostNameAnswer::Name ? name : std::string());
            } catch (...) {
                // Out of memory: the address simply stays unnamed.
            }
        }
        lock.lock();
        --m_running;
        m_done.notify_all();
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
                     int64_t resumeOffset, const std::string& readerState)
{
    CAnalyzerEnvironment& env = analyzer.GetEnvironment();
    LogReaderSettings settings = env.GetReaderSettings(source);
    // Every hit keeps its address here.
    settings.hostNames = nullptr;
    CLogReader reader(settings, analyzer.allTime, analyzer.rangeStart, analyzer.rangeEnd);
    reader.SetHoldUnterminatedTail(holdTail);
    reader.SetResumeOffset(resumeOffset, readerState);
    std::string caption = "DNS Lookup for " + GetFileName(name);
    if (!member.empty())
        caption += "/" + ZipMemberDisplayName(member);
    analyzer.SetCaption(caption);
    try {
        reader.Open(path, member, resumeLine);
    } catch (const std::exception& error) {
        analyzer.SetError(error.what(), "Log", "");
        analyzer.CancelFlag().store(true);
        return;
    }
    analyzer.SetProgress("Performing DNS Lookup: 0% (0 lines)", 0, true);

    SystemHostNameResolver systemResolver;
    HostNameResolver* resolver = env.GetHostNameResolver();
    DnsLookupQueue queue(resolver ? *resolver : systemResolver, cache, env.GetDnsLookupLimit(),
                         analyzer.CancelFlag());
    auto hit = std::make_unique<LogHit>();
    int percent = 0;
    int lastPercent = 0;
    int64_t lines = 0;
    bool eof = false;
    char text[96];
    while (!eof && !analyzer.IsCancelled()) {
        if (reader.ReadNextHit(percent, lines, *hit, eof) && hit->clientIPv4 != 0 && !IsMaskedAddress(hit->host))
            queue.Add(hit->clientIPv4);
        if (percent != lastPercent) {
            std::snprintf(text, sizeof text, "Performing DNS Lookup: %d%% (%lld lines)", percent,
                          static_cast<long long>(lines));
            analyzer.SetProgress(text, percent, false);
            lastPercent = percent;
        }
    }
    try {
        reader.Close();
    } catch (...) {
        // A checksum error of a ZIP member is told by the analysis of the file.
    }
    // Running lookups are never aborted: a cancel waits for them, so that
    // every answer is in the cache, whole, before the phase returns.
    int32_t left = queue.Pending();
    analyzer.SetProgress(FinishingText(left), lastPercent, false);
    while (left > 0) {
        if (analyzer.IsCancelled())
            queue.DropWaiting();
        const int32_t now = queue.WaitForChange(left, std::chrono::milliseconds(100));
        if (now != left) {
            left = now;
            analyzer.SetProgress(FinishingText(left), lastPercent, false);
        }
    }
    analyzer.SetProgress(FinishingText(0), lastPercent, true);
}
