#pragma once

// Reading a log ahead of the analysis: a thread of its own runs the reader
// (reading, decompressing and parsing lines) while the analysis thread takes
// the results line by line, in file order, exactly as ReadNextHit would have
// given them. The reader itself is unchanged, so every rule of reading stays
// as it is: line counts, rejected lines, a held last line, overlong lines,
// read errors and compressed logs.
//
// The one thing the analysis asks of the reader while it reads, where a
// later run can resume (ResumePoint), is taken on the reading thread right
// after the line that changed the percentage read, the only lines after
// which the analysis asks; the result travels with the line.

#include "analysis/LineRejects.h"
#include "processors/LogHit.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CLogReader;

class CLogReadAhead {
public:
    // One line's result: what ReadNextHit gave after reading it.
    struct Line {
        LogHit hit{};
        bool isHit = false;
        // The hit's content hash (LineContentHash), taken while the hit is
        // fresh in this thread's cache.
        uint32_t contentHash = 0;
        bool eof = false;
        int percent = 0;
        int64_t lines = 0;
        // Taken when the percentage changed with this line (the first line
        // included) or the data ended: the reader's ResumePoint for
        // max(lines, resumeLine) then.
        bool resumeTaken = false;
        bool resumeKnown = false;
        int64_t resumeOffset = -1;
        std::string resumeState;
        // The reader's rejected lines after this line.
        LineRejects rejects;
        // The reader threw (Next throws it again).
        bool failed = false;
    };

    static constexpr int32_t kLines = 512;
    // A waiting side is woken once the other has this many lines (or this
    // much room) for it, or at the end: the two threads then hand over
    // runs of lines, not every line with a wake-up of its own.
    static constexpr int32_t kWakeBatch = 256;

    // Starts reading at once. The reader (opened) is the thread's until
    // Stop or the end of the data; resumeLine is the log's resume line.
    CLogReadAhead(CLogReader& reader, int64_t resumeLine);
    // Stops the thread (see Stop).
    ~CLogReadAhead();
    CLogReadAhead(const CLogReadAhead&) = delete;
    CLogReadAhead& operator=(const CLogReadAhead&) = delete;

    // The next line's result, valid until the next call; waits until it is
    // read. After the line that ended the data (eof) it must not be called.
    // What the reader threw is thrown here, at the line where it happened.
    Line& Next();
    // Ends the reading thread and waits for it; the reader is the caller's
    // again. Lines read ahead and not taken are dropped.
    void Stop();

private:
    void Run();
    // The reading thread waits until the line `written` has room.
    void WaitForRoom(int64_t written);
    void Publish(int64_t written, bool end);

    CLogReader& m_reader;
    const int64_t m_resumeLine;
    std::unique_ptr<Line[]> m_ring;
    // Lines written by the reading thread and taken by the analysis (the
    // one being used counts as taken once the next is asked for).
    std::atomic<int64_t> m_written{0};
    std::atomic<int64_t> m_taken{0};
    int64_t m_next = 0;  // the analysis thread's next line
    std::atomic<bool> m_stop{false};
    // Waiting: each side says what it waits for, under the lock, and the
    // other wakes it once that is there. Waits are timed, so a missed
    // wake-up only costs time.
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::atomic<int64_t> m_readerWants{-1};    // m_taken the reading thread waits for
    std::atomic<int64_t> m_analysisWants{-1};  // m_written the analysis waits for
    std::atomic<bool> m_ended{false};          // the reading thread wrote its last line
    std::exception_ptr m_error;  // written before the line that carries it is published
    std::thread m_thread;
};
