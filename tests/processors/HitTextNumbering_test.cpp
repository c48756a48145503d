#include "processors/HitTextNumbering.h"

#include "analysis/EngineTestUtil.h"
#include "foundation/HtmlUtils.h"
#include "processors/VisitRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using enginetest::HitSpec;

namespace {

// Every number given so far, checked against the promise of the numbering:
// within one round equal texts of a field have equal numbers and different
// texts different ones, numbers of non-empty texts lie in 1..bound, the empty
// text is 0, a field nobody asked for is kNoTextNumber, rounds never shrink.
class NumberChecker {
public:
    NumberChecker(unsigned wanted, uint32_t bound) : m_wanted(wanted), m_bound(bound) {}

    void Check(int field, uint32_t round, const std::string& text, uint32_t id)
    {
        SCOPED_TRACE("field " + std::to_string(field) + " text '" + text + "'");
        if (!(m_wanted & (1u << field))) {
            EXPECT_EQ(id, kNoTextNumber);
            return;
        }
        if (text.empty()) {
            EXPECT_EQ(id, 0u);
            return;
        }
        EXPECT_GE(id, 1u);
        EXPECT_LE(id, m_bound);
        const auto byText = m_byText.emplace(std::make_tuple(round, field, text), id);
        EXPECT_EQ(byText.first->second, id) << "one text, two numbers in round " << round;
        const auto byId = m_byId.emplace(std::make_tuple(round, field, id), text);
        EXPECT_EQ(byId.first->second, text) << "one number, two texts in round " << round;
    }

    void CheckVisit(const VisitRecord& visit)
    {
        EXPECT_GE(visit.textRound, m_lastRound);
        m_lastRound = visit.textRound;
        for (const PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
            const PackedHitRecord record = hit->Record();
            EXPECT_LE(hit->textRound, visit.textRound);
            const std::string texts[] = {std::string(record.Host()),  std::string(record.Url()),
                                         std::string(record.User()),  std::string(record.Referrer()),
                                         std::string(record.Agent()), std::string(record.VHost()),
                                         std::string(record.Query()), std::string(record.Server())};
            for (int field = 0; field < HitTextClientAddress; ++field)
                Check(field, hit->textRound, texts[field], hit->textIds[field]);
            const uint32_t address = record.ClientIPv4();
            std::string addressText(reinterpret_cast<const char*>(&address), sizeof address);
            Check(HitTextClientAddress, hit->textRound, addressText, hit->textIds[HitTextClientAddress]);
        }
        Check(HitTextReferrer, visit.textRound, visit.referrer, visit.referrerId);
    }

private:
    unsigned m_wanted;
    uint32_t m_bound;
    uint32_t m_lastRound = 0;
    std::map<std::tuple<uint32_t, int, std::string>, uint32_t> m_byText;
    std::map<std::tuple<uint32_t, int, uint32_t>, std::string> m_byId;
};

struct VisitDraft {
    std::vector<HitSpec> hits;
    std::string referrer;  // the visit's own referrer, as finishing it sets it
};

VisitRecord* MakeVisit(const VisitDraft& draft)
{
    VisitRecord* visit = NewVisitRecord();
    for (const HitSpec& spec : draft.hits)
        AppendHitToSlab(visit, *enginetest::MakeHit(spec));
    std::memcpy(visit->referrer, draft.referrer.c_str(), draft.referrer.size() + 1);
    return visit;
}

HitSpec Hit(const std::string& host, uint32_t address, const std::string& referrer = "")
{
    HitSpec spec;
    spec.host = host;
    spec.clientIPv4 = address;
    spec.referrer = referrer;
    spec.agent = "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0";
    return spec;
}

uint32_t Number(CHitTextNumbering& numbering, const VisitDraft& draft, int field, int hit = 0)
{
    VisitRecord* visit = MakeVisit(draft);
    numbering.NumberVisit(*visit);
    const PackedHit* packed = visit->hits.head;
    for (int i = 0; i < hit; ++i)
        packed = packed->next;
    const uint32_t id = field < 0 ? visit->referrerId : packed->textIds[field];
    DeleteVisit(visit);
    return id;
}

} // namespace

// A host that is its address in dotted text shares its number with every
// other hit of that text, whatever else came with the address; a host that
// merely parses to the address (leading zeros, a name, a mask) is a text of
// its own.
TEST(HitTextNumbering, HostTextsOfOneAddress)
{
    const uint32_t address = TextToIPv4("10.0.0.1", false);
    CHitTextNumbering numbering;
    const uint32_t dotted = Number(numbering, {{Hit("10.0.0.1", address)}, ""}, HitTextHost);
    const uint32_t name = Number(numbering, {{Hit("host.example.net", address)}, ""}, HitTextHost);
    const uint32_t padded = Number(numbering, {{Hit("010.0.0.1", address)}, ""}, HitTextHost);
    const uint32_t masked = Number(numbering, {{Hit("10.0.0.x", TextToIPv4("10.0.0.x", true))}, ""}, HitTextHost);
    EXPECT_EQ(dotted, 1u);
    EXPECT_EQ(name, 2u);
    EXPECT_EQ(padded, 3u);
    EXPECT_EQ(masked, 4u);
    EXPECT_EQ(Number(numbering, {{Hit("host.example.net", address)}, ""}, HitTextHost), name);
    EXPECT_EQ(Number(numbering, {{Hit("10.0.0.1", address)}, ""}, HitTextHost), dotted);
    // A dotted text that is not the hit's own address goes by its text, and
    // a second address never borrows the first one's host.
    const uint32_t other = TextToIPv4("10.0.0.2", false);
    EXPECT_EQ(Number(numbering, {{Hit("10.0.0.1", other)}, ""}, HitTextHost), dotted);
    EXPECT_EQ(Number(numbering, {{Hit("10.0.0.2", other)}, ""}, HitTextHost), 5u);
    EXPECT_EQ(numbering.FieldSize(HitTextHost), 5u);
}

// A busy month's clients share one round, each address keeping its number
// and the number of its dotted host text.
TEST(HitTextNumbering, ManyAddressesInOneRound)
{
    CHitTextNumbering numbering;
    const uint32_t round = numbering.Round();
    constexpr uint32_t kAddresses = 60000;
    auto addressOf = [](uint32_t i) { return 0x0A000000u + i * 7919u; };
    auto numbersOf = [&](uint32_t i) {
        const uint32_t address = addressOf(i);
        VisitRecord* visit = MakeVisit({{Hit(IPv4ToText(address), address)}, ""});
        numbering.NumberVisit(*visit);
        const std::pair<uint32_t, uint32_t> numbers(visit->hits.head->textIds[HitTextClientAddress],
                                                    visit->hits.head->textIds[HitTextHost]);
        DeleteVisit(visit);
        return numbers;
    };
    for (uint32_t i = 0; i < kAddresses; ++i) {
        const auto [address, host] = numbersOf(i);
        ASSERT_EQ(address, i + 1);
        ASSERT_EQ(host, i + 1);
    }
    for (const uint32_t i : {0u, 32767u, 32768u, 59999u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(numbersOf(i), std::make_pair(i + 1, i + 1));
        EXPECT_EQ(numbering.Find(HitTextHost, IPv4ToText(addressOf(i))), i + 1);
    }
    EXPECT_EQ(numbering.Round(), round);
    EXPECT_EQ(numbering.FieldSize(HitTextClientAddress), kAddresses);
    EXPECT_EQ(numbering.FieldSize(HitTextHost), kAddresses);
}

// The visit's referrer is numbered as a referrer text, whether it is its
// first hit's or a later one's, and the empty one is 0.
TEST(HitTextNumbering, VisitReferrer)
{
    CHitTextNumbering numbering;
    const std::string a = "http://a.example/x";
    const std::string b = "https://b.example.org/b-longer-than-sixteen-bytes";
    const uint32_t address = TextToIPv4("10.0.0.1", false);
    struct Case {
        VisitDraft visit;
        int hit;  // the hit whose referrer the visit's must match
    } cases[] = {
        {{{Hit("10.0.0.1", address, a)}, a}, 0},
        {{{Hit("10.0.0.1", address, a), Hit("10.0.0.1", address, b)}, b}, 1},
        {{{Hit("10.0.0.1", address, b), Hit("10.0.0.1", address, a)}, a}, 1},
        {{{Hit("10.0.0.1", address, ""), Hit("10.0.0.1", address, b)}, b}, 1},
        {{{Hit("10.0.0.1", address, b)}, b.substr(0, 10)}, -1},
        {{{Hit("10.0.0.1", address, a.substr(0, 10))}, a}, 0},
        {{{Hit("10.0.0.1", address, "")}, ""}, 0},
    };
    for (const Case& c : cases) {
        VisitRecord* visit = MakeVisit(c.visit);
        numbering.NumberVisit(*visit);
        SCOPED_TRACE(c.visit.referrer);
        if (c.hit >= 0) {
            const PackedHit* hit = visit->hits.head;
            for (int i = 0; i < c.hit; ++i)
                hit = hit->next;
            if (c.visit.referrer == hit->Record().Referrer())
                EXPECT_EQ(visit->referrerId, hit->textIds[HitTextReferrer]);
            else
                EXPECT_NE(visit->referrerId, hit->textIds[HitTextReferrer]);
        }
        if (c.visit.referrer.empty()) {
            EXPECT_EQ(visit->referrerId, 0u);
        }
        DeleteVisit(visit);
    }
    EXPECT_EQ(Number(numbering, {{Hit("10.0.0.1", address, "")}, b.substr(0, 10)}, -1), 3u);
}

// Random visits over a few texts per field, for several sets of wanted fields
// and small bounds (many rounds): every number given keeps the promise.
TEST(HitTextNumbering, RandomVisitsKeepThePromise)
{
    const unsigned all = (1u << kHitTextFieldCount) - 1;
    const unsigned hostAndAddress = 1u << HitTextHost | 1u << HitTextClientAddress;
    const unsigned wantedSets[] = {all, hostAndAddress, 1u << HitTextHost, 1u << HitTextClientAddress,
                                   1u << HitTextReferrer | 1u << HitTextAgent, 0u};
    struct Bounds {
        uint32_t fields;
        std::size_t bytes;
    } bounds[] = {{CHitTextNumbering::kFieldLimit, CHitTextNumbering::kByteLimit}, {7, 1u << 16}, {1000, 300}};
    for (const unsigned wanted : wantedSets) {
        for (const Bounds& bound : bounds) {
            SCOPED_TRACE("fields " + std::to_string(wanted) + " bound " + std::to_string(bound.fields));
            CHitTextNumbering numbering(bound.fields, bound.bytes);
            numbering.SetFields(wanted);
            NumberChecker checker(wanted, bound.fields);
            std::mt19937 random(wanted * 31 + bound.fields);
            auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
            for (int v = 0; v < 600; ++v) {
                VisitDraft draft;
                const int octet = pick(12);
                const uint32_t address = TextToIPv4("192.168.1." + std::to_string(octet), false);
                const std::string hosts[] = {"192.168.1." + std::to_string(octet),
                                             "192.168.001." + std::to_string(octet), "host" + std::to_string(octet),
                                             "192.168.1.x"};
                const int hits = 1 + pick(4);
                for (int h = 0; h < hits; ++h) {
                    HitSpec spec = Hit(hosts[pick(8) < 5 ? 0 : pick(4)], address,
                                       pick(3) ? "" : "http://ref.example/" + std::string(pick(30), 'r'));
                    spec.url = "/page" + std::to_string(pick(9));
                    spec.query = pick(2) ? "" : "q=" + std::to_string(pick(5));
                    spec.user = pick(4) ? "" : "user" + std::to_string(pick(3));
                    spec.agent = "Agent/" + std::to_string(pick(6)) + std::string(pick(40), 'a');
                    draft.hits.push_back(spec);
                }
                draft.referrer = draft.hits[static_cast<std::size_t>(pick(hits))].referrer;
                VisitRecord* visit = MakeVisit(draft);
                numbering.NumberVisit(*visit);
                checker.CheckVisit(*visit);
                // Find answers a text's number in the current round without
                // numbering, and no number for a text the round has not seen.
                for (const PackedHit* hit = visit->hits.head; hit; hit = hit->next) {
                    if (hit->textRound != numbering.Round())
                        continue;
                    const PackedHitRecord record = hit->Record();
                    EXPECT_EQ(numbering.Find(HitTextAgent, record.Agent()), hit->textIds[HitTextAgent]);
                    EXPECT_EQ(numbering.Find(HitTextUrl, record.Url()), hit->textIds[HitTextUrl]);
                    EXPECT_EQ(numbering.Find(HitTextHost, record.Host()), hit->textIds[HitTextHost]);
                }
                EXPECT_EQ(numbering.Find(HitTextAgent, "Agent/never numbered"), kNoTextNumber);
                EXPECT_EQ(numbering.Find(HitTextClientAddress, "1234"), kNoTextNumber);
                DeleteVisit(visit);
                if (HasFailure())
                    return;
            }
            if (bound.fields == 7 && wanted != 0) {
                EXPECT_GT(numbering.Round(), 10u);
            }
        }
    }
}

// Answers remembered by (round, number) must not pass from one numbering to
// another: no two numberings of the process ever give the same round.
TEST(HitTextNumbering, RoundsAreNotSharedBetweenNumberings)
{
    std::set<uint32_t> seen;
    for (int i = 0; i < 3; ++i) {
        CHitTextNumbering numbering(2, std::size_t{1} << 20);
        EXPECT_TRUE(seen.insert(numbering.Round()).second);
        for (const char* host : {"a", "b", "c", "d", "e"}) {
            Number(numbering, VisitDraft{{Hit(host, 1)}, ""}, HitTextHost);
            seen.insert(numbering.Round());
        }
    }
    EXPECT_EQ(seen.count(0), 0u);
    EXPECT_GE(seen.size(), 9u);
}
