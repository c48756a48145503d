#pragma once

// The outcome of loading a processor's records from the analysis cache (or of
// writing a report from them, or of saving them). A caller needs to tell four
// cases apart: the load finished; the run was cancelled (nothing is wrong, the
// report is not written, a save is not committed); the cache holds damaged
// data (the caller deletes the cache so that the next analysis rebuilds it);
// the load or save failed for another reason, such as too much memory or a
// full disk, which the message names for the user.

#include <string>
#include <utility>

class [[nodiscard]] CacheResult {
public:
    enum class Status { Done, Cancelled, Damaged, Failed };

    static CacheResult Done() { return CacheResult(Status::Done, {}); }
    static CacheResult Cancelled() { return CacheResult(Status::Cancelled, {}); }
    static CacheResult Damaged() { return CacheResult(Status::Damaged, {}); }
    static CacheResult Failed(std::string message) { return CacheResult(Status::Failed, std::move(message)); }

    Status GetStatus() const { return m_status; }
    bool IsDone() const { return m_status == Status::Done; }
    bool IsCancelled() const { return m_status == Status::Cancelled; }
    bool IsDamaged() const { return m_status == Status::Damaged; }
    bool IsFailed() const { return m_status == Status::Failed; }
    // What the user is told beside the cache file's name; empty for damage,
    // which the caller words itself.
    const std::string& Message() const { return m_message; }

private:
    CacheResult(Status status, std::string message) : m_status(status), m_message(std::move(message)) {}

    Status m_status;
    std::string m_message;
};
