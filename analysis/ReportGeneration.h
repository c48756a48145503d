#pragma once

// The report step of an analysis: after the statistics are saved, the
// reports of the profile's destinations are written from the analysis cache
// (one HTML builder per time range, fresh processors per range) and the
// result is opened for the user.

#include "analysis/ReportTimeRanges.h"
#include "settings/ProfileRecords.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CAnalyzer;
class CDocumentOpener;
class COptions;
class CProcessorSet;
class CProfile;

// The processor sets of a profile's report tables: the ordinary tables whose
// table, chart or daily chart the report contents show and that have a
// processor, with Hosts added to General Statistics while host reporting is
// enabled, dealt into setCount sets (fewer for fewer tables) that know the
// options and the profile.
std::vector<std::unique_ptr<CProcessorSet>> MakeReportProcessorSets(const CProfile& profile, COptions& options,
                                                                    bool singleList, std::size_t setCount = 2);

// The message that refuses a report format without a writer (PDF, the
// viewer format), naming the format.
std::string UnwrittenFormatMessage(int32_t format);

// The report folder of a profile whose folder destination names none: a
// folder of its own under the data folder's Report folder, named from the
// profile's file title, so that two profiles never overwrite each other's
// report.
std::string GetDefaultReportFolder(const CProfile& profile);

class CReportGenerator {
public:
    // The opener defaults to the process-wide one (GetDocumentOpener).
    CReportGenerator(const CProfile& profile, COptions& options, CDocumentOpener* opener = nullptr);

    // The whole step: builds every report and opens the result. Gives the
    // path of the written report's main file (index page), or "" when none
    // was written. Errors go to the analyzer (SetError and its cancel flag);
    // what was written where and not delivered, and a report that could not
    // be opened, go to `notices`.
    std::string MakeAndOpenReports(CAnalyzer& analyzer);

    // Writes the reports of the destinations; the path to open and whether
    // it is an ordinary (browser) report.
    void CreateReports(CAnalyzer& analyzer, std::string& pathToOpen, bool& ordinary);
    // Writes one report of one format into the folder.
    void BuildReport(CAnalyzer& analyzer, const CReportFormat& format, const std::string& path);
    // Opens a finished report; a failure becomes a notice that names the
    // report's path (the report stays, and the analysis is no failure).
    void OpenReport(const std::string& path, bool ordinary);
    // The formats of the enabled listed destinations that are not the web
    // server, each once.
    void CollectReportFormats();

    // The temporary report folder (data folder "TempReport/").
    static std::string GetTempReportFolder();
    // Empties the temporary report folder without ever reaching outside it:
    // a link in its place is removed, never followed. False when the folder
    // cannot be made a plain, empty folder.
    static bool ResetTempReportFolder(const std::string& folder);

    std::vector<CReportFormat> reportFormats;
    // Reports written by this generator (main files), for the caller.
    std::vector<std::string> writtenReports;
    // What the user is told at the end of the run besides its outcome: where
    // reports were written and what was not delivered or not opened.
    // Filled on the analysis thread; read after the run has ended.
    std::vector<std::string> notices;

private:
    void BuildOneFormat(CAnalyzer& analyzer, const CReportFormat& format, const std::string& folder,
                        std::string& pathToOpen, bool& ordinary);

    // Reports written so far and reports in all, for the step suffix of
    // listed destinations (" (format k of n)").
    int m_reportNumber = 0;
    int m_reportCount = 0;

    const CProfile& m_profile;
    COptions& m_options;
    CDocumentOpener* m_opener;
};
