#pragma once

// The running analysis as the processors see it: the cancel test, the step
// progress, the environment of the profile and the settings of the run. The
// analyzer implements it; processors know nothing else of the analysis.

#include "processors/FilterEnvironment.h"

#include <cstdint>
#include <string>

class COptions;

// Settings of one run, copied from options and profile when the analyzer is built.
struct AnalyzerSettings {
    // Blank-separated extension lists.
    std::string imageExtensions = "gif jpg jpeg png";
    std::string downloadExtensions = "arc arj bin com dll exe gz pdf rar tar txt zip";
    std::string pageExtensions = "asp aspx cfm htm html jsp php shtm shtml";
    int32_t visitTimeoutMinutes = 30;
    bool adaptiveVisitClosing = false;
    bool spidersAsVisitors = false;
    bool trackingCode = false;
    // Limits of the open visits.
    int64_t visitMemoryLimit = 0x10000000;
    int32_t maxHitsPerVisit = 25000;
    // Node memory of the whole process above which the processors' data are
    // saved and the processors start afresh.
    uint64_t saveMemoryThreshold = 0x18000000;
    // How long a run waits for another analysis of the same profile, which
    // holds the cache for its whole run, before it gives up.
    int32_t cacheBusyWaitMs = 30000;
    // The processor sets count on worker threads of their own, fed with the
    // finished visits through a bounded queue; the results are the same.
    bool multithreaded = false;
    // Processor sets (and so worker threads) of the multithreaded mode; 0:
    // one per CPU the process may run on, at least two.
    int32_t workerSets = 0;
    // The workers' sets are dealt anew by the time each table took each time
    // this many visits more are counted (at the first memory check after
    // that), so that no worker holds up the others; 0: never.
    int64_t balanceSetsAfterVisits = 50000;

    // The global defaults of the options (the profile's own settings are
    // applied by the caller).
    static AnalyzerSettings FromOptions(const COptions& options);
};

class CProcessorHost {
public:
    virtual ~CProcessorHost() = default;
    // The run was cancelled: a processor stops its work early.
    virtual bool IsCancelled() const = 0;
    // Progress of the current save or load step (units done of the step's total).
    virtual void SetStepProgress(int32_t done) = 0;
    virtual FilterEnvironment& GetEnvironment() = 0;
    virtual const AnalyzerSettings& GetSettings() const = 0;
};
