#pragma once

// The engine's one entry point for analysing a profile. When the analysis
// layer provides it, this header only includes it; until then the same
// declarations are made here and ProfileAnalysisApi.cpp builds them over the
// analysis session, so the user interface codes against one API either way.
// Once analysis/ProfileAnalysis.h exists, both files of this pair can go.

#if __has_include("analysis/ProfileAnalysis.h")
#include "analysis/ProfileAnalysis.h"
#else
#define NVL_UI_PROFILE_ANALYSIS_STAND_IN 1

#include "analysis/AnalysisSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CDocumentOpener;
class COptions;
class CProfile;

enum class AnalysisOutcome { Succeeded, Cancelled, Failed };

struct ProfileAnalysisResult {
    AnalysisOutcome outcome = AnalysisOutcome::Failed;
    int64_t lines = 0, hits = 0, visits = 0;
    int32_t saves = 0;
    std::string reportPath;
    std::string errorMessage;
    std::string errorTitle;
    std::string helpTopic;
};

class CProfileAnalysis {
public:
    CProfileAnalysis(CProfile& profile, COptions& options, CDocumentOpener* opener,
                     CAnalysisSessionClient* client);
    ~CProfileAnalysis();
    CProfileAnalysis(const CProfileAnalysis&) = delete;
    CProfileAnalysis& operator=(const CProfileAnalysis&) = delete;

    bool Start();
    void Cancel();
    bool IsFinished() const;
    AnalysisSnapshot TakeSnapshot();
    ProfileAnalysisResult Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

ProfileAnalysisResult AnalyzeProfile(CProfile& profile, COptions& options, CDocumentOpener* opener,
                                     const std::function<void(const AnalysisSnapshot&)>& progress = {});
#endif
