#pragma once

// A processor that owns other processors and forwards every operation to
// them in the order they were added, applying each member's flags itself.

#include "foundation/MemoryManager.h"
#include "processors/DataProcessor.h"
#include "processors/VisitBatch.h"

#include <memory>
#include <vector>

class CProcessorSet : public CDataProcessor {
public:
    explicit CProcessorSet(bool singleList = false);
    ~CProcessorSet() override;

    // Takes ownership; members keep the order of adding.
    void AddMember(std::unique_ptr<CDataProcessor> member);
    std::size_t GetMemberCount() const { return m_members.size(); }
    CDataProcessor* GetMember(std::size_t index) const { return m_members[index].get(); }
    // An arena of the set's own for one member. Each member counts in an
    // arena of its own, so that the memory the statistics hold (which
    // decides the intermediate saves) is the same however the members are
    // dealt into sets.
    CAnalyzerMemoryManager* AddMemberArena();

    // A member with the arena it counts in (null for one without an arena of
    // the set's), as it moves from one set to another: between runs of
    // visits, the members may be dealt anew so that the sets' workers carry
    // loads of about the same time.
    struct MovingMember {
        std::unique_ptr<CDataProcessor> processor;
        std::unique_ptr<CAnalyzerMemoryManager> arena;
    };
    // Takes every member out, in order; the set is empty afterwards.
    std::vector<MovingMember> TakeMembers();
    // Adds a prepared member at the end; it counts its runs of visits with
    // this set's batch from now on.
    void AdoptMember(MovingMember member);
    // While on, the time each member spends on a sample of the runs of
    // visits is added up (nanoseconds, in member order); turning it on
    // starts from zero.
    void MeasureMembers(bool on);
    const std::vector<int64_t>& GetMemberTimes() const { return m_memberTimes; }

    // Spiders count as visitors for the analysed profile: Prepare clears the
    // members' spider bits. Set by whoever builds the set, before Prepare.
    bool spidersAsVisitors = false;

    void Prepare() override;
    void ProcessHit(PackedHitRecord hit) override;
    void ProcessVisit(VisitRecord& visit) override;
    // Visit by visit: each visit of the run goes to every member in turn
    // while its hits are still in the caches. A member that counts the run
    // as a whole (sums of the batch, a set of its own) takes it at once.
    void ProcessVisits(VisitRecord* const* visits, int32_t count) override;
    bool CountsBatchVisitByVisit() const override { return false; }
    unsigned GetNumberedTextFields() const override;
    int32_t GetReportItemCount() const override;
    int32_t GetSaveWeight() const override;
    int32_t GetLoadWeight(CAnalysisCache* cache) const override;
    CacheResult SaveToCache(CAnalysisCache* cache) override;
    void PrepareSave() override;
    // Takes the members out of the link map, which is no longer asked:
    // afterwards the set may be destroyed on another thread than the one
    // that destroys the other sets.
    void LeaveLinkMap();
    int32_t SetReportRange(CAnalysisCache* cache, time_t from, time_t to) override;
    CacheResult LoadAndWriteReport(CAnalysisCache* cache, time_t from, time_t to, CReportBuilder* builder) override;

private:
    // The link participants' part of LoadAndWriteReport (done when there is
    // no link map); they leave the set once written.
    CacheResult LoadAndWriteLinked(CAnalysisCache* cache, time_t from, time_t to, CReportBuilder* builder);
    // LoadAndWriteReport with the members' loads on reportLoadThreads threads.
    CacheResult LoadAndWriteSideBySide(CAnalysisCache* cache, time_t from, time_t to, CReportBuilder* builder);
    bool IsCancelled() const;
    void StepProgress() const;

    // Declared before the members, so that they go after them.
    std::vector<std::unique_ptr<CAnalyzerMemoryManager>> m_memberArenas;
    std::vector<std::unique_ptr<CDataProcessor>> m_members;
    // The run of visits ProcessVisits hands on, shared by the members.
    CVisitBatch m_batch;
    // The places among the members of those that count a run visit by visit.
    std::vector<std::size_t> m_visitByVisit;
    static constexpr int32_t kMeasureEvery = 8;
    bool m_measuring = false;
    int32_t m_runsSinceMeasured = 0;
    std::vector<int64_t> m_memberTimes;
    template <bool kTimed>
    void CountRun(VisitRecord* const* visits, int32_t count);
};
