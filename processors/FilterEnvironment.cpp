#include "processors/FilterEnvironment.h"

#include "processors/PackedHit.h"
#include "settings/AgentRules.h"

#include <atomic>

uint64_t FilterEnvironment::NewAnswerOwner()
{
    static std::atomic<uint64_t> owners{0};
    return owners.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::string FilterEnvironment::LookupNumberedAgent(AgentTable table, std::string_view agent, uint32_t round,
                                                   uint32_t number)
{
    if (round == 0 || number == kNoTextNumber)
        return LookupAgent(table, agent);
    // One memo per thread: the tables of a processor set, and the spider
    // test on the analysis thread, ask on their own thread only.
    thread_local AgentAnswerMemo memo;
    const auto index = static_cast<std::size_t>(table);
    if (const std::string* known = memo.Find(m_answerOwner, round, number, index))
        return *known;
    std::string answer = LookupAgent(table, agent);
    memo.Store(m_answerOwner, round, number, index, answer);
    return answer;
}
