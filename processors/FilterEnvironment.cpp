/*
 * Remembers user-agent and search-referrer answers by text number, so that a text met again in a
 * round costs a table read instead of a new lookup. Both numbered lookups ask the calling thread's
 * memo first, fall back to the virtual LookupAgent or FindSearch, and store what that returned.
 * The memos are thread_local and need no lock; an answer counts only for the owner and round it
 * was stored under.
 */
#include "processors/FilterEnvironment.h"

#include "processors/PackedHit.h"
#include "settings/AgentRules.h"

#include <algorithm>
#include <atomic>
#include <vector>

uint64_t FilterEnvironment::NewAnswerOwner()
{
    // Only uniqueness matters, so relaxed order is enough. The first owner is 1: an owner of 0
    // stays free to mean a memo nobody has filled.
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

namespace {

// Search answers by the referrer's number in a round, for one thread.
class SearchAnswerMemo {
public:
    struct Answer {
        bool result = false;
        std::string engine;
        std::string phrase;
    };

    // The pointer is good only until the next Store, which may clear or reallocate the answers.
    const Answer* Find(uint64_t owner, uint32_t round, uint32_t number) const
    {
        if (owner != m_owner || round != m_round || number >= m_byNumber.size() || m_byNumber[number] == 0)
            return nullptr;
        return &m_answers[m_byNumber[number] - 1];
    }

    void Store(uint64_t owner, uint32_t round, uint32_t number, Answer answer)
    {
        if (number >= kNumberLimit)
            return;
        // A number names another text in another round, so a change of owner or round drops
        // everything, as does reaching a limit. A new memo has owner 0, so its first Store always
        // comes through here and creates the shared answer that slot value 1 refers to.
        if (owner != m_owner || round != m_round || m_answers.size() >= kAnswerLimit ||
            m_bytes + answer.engine.size() + answer.phrase.size() > kByteLimit) {
            m_owner = owner;
            m_round = round;
            m_byNumber.clear();
            m_answers.clear();
            m_bytes = 0;
            // Most referrers are no search: they share the first answer.
            m_answers.emplace_back();
        }
        // Doubles the table, but never past the limit: with 6 slots, number 6 gives max(7, 12) =
        // 12. As number is below the limit, its slot always exists afterwards.
        if (number >= m_byNumber.size())
            m_byNumber.resize(std::min<std::size_t>(std::max<std::size_t>(number + 1, m_byNumber.size() * 2), kNumberLimit),
                              0);
        if (!answer.result && answer.engine.empty() && answer.phrase.empty()) {
            m_byNumber[number] = 1;
            return;
        }
        m_bytes += answer.engine.size() + answer.phrase.size();
        m_answers.push_back(std::move(answer));
        m_byNumber[number] = static_cast<uint32_t>(m_answers.size());
    }

private:
    static constexpr uint32_t kNumberLimit = 1u << 17;
    static constexpr std::size_t kAnswerLimit = 1u << 16;
    static constexpr std::size_t kByteLimit = std::size_t{4} << 20;

    uint64_t m_owner = 0;
    uint32_t m_round = 0;
    // By number: the answer's index + 1, 0 when not known.
    std::vector<uint32_t> m_byNumber;
    std::vector<Answer> m_answers;
    std::size_t m_bytes = 0;
};

} // namespace

bool FilterEnvironment::FindNumberedSearch(std::string_view referrer, uint32_t round, uint32_t number,
                                           std::string& engine, std::string& phrase)
{
    thread_local SearchAnswerMemo memo;
    if (round != 0 && number != kNoTextNumber) {
        if (const SearchAnswerMemo::Answer* known = memo.Find(m_answerOwner, round, number)) {
            engine = known->engine;
            phrase = known->phrase;
            return known->result;
        }
    }
    SearchAnswerMemo::Answer answer;
    answer.result = FindSearch(referrer, answer.engine, answer.phrase);
    engine = answer.engine;
    phrase = answer.phrase;
    // Taken before the answer is moved into the memo.
    const bool result = answer.result;
    if (round != 0 && number != kNoTextNumber)
        memo.Store(m_answerOwner, round, number, std::move(answer));
    return result;
}
