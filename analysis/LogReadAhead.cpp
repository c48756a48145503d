#include "analysis/LogReadAhead.h"

#include "analysis/LineTimes.h"
#include "analysis/LogReader.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

CLogReadAhead::CLogReadAhead(CLogReader& reader, int64_t resumeLine)
    : m_reader(reader), m_resumeLine(resumeLine), m_ring(std::make_unique<Line[]>(kLines))
{
    m_thread = std::thread([this] { Run(); });
}

CLogReadAhead::~CLogReadAhead()
{
    Stop();
}

void CLogReadAhead::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop.store(true);
        // Room for everything: nothing is taken any more.
        m_taken.store(std::numeric_limits<int64_t>::max() / 2);
    }
    m_wake.notify_all();
    m_thread.join();
}

void CLogReadAhead::WaitForRoom(int64_t written)
{
    // The line kLines back must have been taken and left.
    if (written - m_taken.load(std::memory_order_acquire) < kLines)
        return;
    std::unique_lock<std::mutex> lock(m_lock);
    // Woken once a run of lines has been taken, not after each one.
    m_readerWants.store(written - kLines + kWakeBatch);
    while (written - m_taken.load() >= kLines)
        m_wake.wait_for(lock, std::chrono::milliseconds(10));
    m_readerWants.store(-1);
}

void CLogReadAhead::Publish(int64_t written, bool end)
{
    m_written.store(written);
    if (end)
        m_ended.store(true);
    const int64_t wants = m_analysisWants.load();
    if (wants >= 0 && (written >= wants || end)) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_wake.notify_all();
    }
}

void CLogReadAhead::Run()
{
    int lastPercent = -1;
    for (int64_t written = 0;; ++written) {
        WaitForRoom(written);
        // Checked after the room: the room Stop makes is no room for lines,
        // and the line the analysis took last must stay as it is.
        if (m_stop.load())
            return;
        Line& line = m_ring[static_cast<std::size_t>(written % kLines)];
        bool end = false;
        line.failed = false;
        try {
            line.isHit = m_reader.ReadNextHit(line.percent, line.lines, line.hit, line.eof);
            if (line.isHit)
                line.contentHash = LineContentHash(line.hit);
            line.resumeTaken = line.eof || line.percent != lastPercent;
            if (line.resumeTaken)
                line.resumeKnown = m_reader.ResumePoint(std::max(line.lines, m_resumeLine), line.resumeOffset,
                                                        line.resumeState);
            lastPercent = line.percent;
            line.rejects = m_reader.Rejects();
            end = line.eof;
        } catch (...) {
            // Handed on with the line: the analysis thread throws it there.
            m_error = std::current_exception();
            line.failed = true;
            end = true;
        }
        Publish(written + 1, end);
        if (end)
            return;
    }
}

CLogReadAhead::Line& CLogReadAhead::Next()
{
    const int64_t index = m_next;
    // The line handed out last is left: its place may be read into again.
    m_taken.store(index);
    const int64_t readerWants = m_readerWants.load();
    if (readerWants >= 0 && index >= readerWants) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_wake.notify_all();
    }
    if (m_written.load(std::memory_order_acquire) <= index) {
        std::unique_lock<std::mutex> lock(m_lock);
        // Woken once a run of lines is there (or the last one).
        m_analysisWants.store(index + kWakeBatch);
        while (m_written.load() <= index) {
            if (m_ended.load() && m_written.load() <= index)
                throw std::logic_error("A log was read on past its end");
            m_wake.wait_for(lock, std::chrono::milliseconds(10));
        }
        m_analysisWants.store(-1);
    }
    ++m_next;
    // The lines were written on another CPU: the texts of one a few lines
    // on are fetched now, so that they are near when the analysis reads them.
    constexpr int64_t kAhead = 4;
    if (index + kAhead < m_written.load(std::memory_order_relaxed)) {
        const LogHit& soon = m_ring[static_cast<std::size_t>((index + kAhead) % kLines)].hit;
        for (const char* text : {soon.host, soon.url, soon.user, soon.referrer, soon.agent, soon.method, soon.vhost,
                                 soon.query, soon.server})
            __builtin_prefetch(text);
        __builtin_prefetch(&soon.status);
    }
    Line& line = m_ring[static_cast<std::size_t>(index % kLines)];
    if (line.failed)
        std::rethrow_exception(m_error);
    return line;
}
