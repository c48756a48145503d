// Where the reports of a profile go, which of them is opened, and opening it.

#include "analysis/ReportDelivery.h"
#include "analysis/ReportGeneration.h"
#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"
#include "platform/DocumentOpener.h"
#include "report/HTMLReportBuilder.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

std::string CReportGenerator::GetTempReportFolder()
{
    return AddBackslash(GetAppDataFolder("TempReport"));
}

bool CReportGenerator::ResetTempReportFolder(const std::string& folder)
{
    // Only an absolute path below a real parent is ever emptied.
    const std::string plain = RemoveBackslash(folder);
    if (plain.size() < 2 || plain[0] != '/')
        return false;
    struct stat info {};
    if (::lstat(plain.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            // A link in the folder's place would lead the clean-up elsewhere:
            // the link goes, what it points at stays.
            if (::unlink(plain.c_str()) != 0)
                return false;
        } else if (S_ISDIR(info.st_mode)) {
            DeleteFolderContents(plain, true);
            return true;
        } else {
            return false;
        }
    }
    return CreateFolderPath(plain, 0700) || FolderExists(plain);
}

std::string GetDefaultReportFolder(const CProfile& profile)
{
    return profile.GetDefaultReportFolder();
}

void CReportGenerator::CollectReportFormats()
{
    reportFormats.clear();
    for (const CReportDest& dest : m_profile.ReportDests) {
        if (!dest.Enabled || dest.Type == CReportDest::WebServer || dest.Type == CReportDest::Multiple)
            continue;
        bool known = false;
        for (const CReportFormat& format : reportFormats)
            known = known || format.IsEquivalent(m_options, dest.Format);
        if (!known)
            reportFormats.push_back(dest.Format);
    }
}

void CReportGenerator::BuildOneFormat(const ReportRun& run, CReportRunObserver& observer, const CReportFormat& format,
                                      const std::string& folder, std::string& pathToOpen, bool& ordinary)
{
    const bool html = format.Format == CReportFormat::HTML;
    const bool evoduri = html && format.GetEffectiveStyle(m_options).VavavEvoduri;
    // Each report written renews the suffix when there are several.
    ++m_reportNumber;
    const std::string suffix =
        m_reportCount > 1 ? " (format " + std::to_string(m_reportNumber) + " of " + std::to_string(m_reportCount) + ")"
                          : std::string();
    // The Vavav Evoduri report has no writer here: the HTML report is
    // written and opened, and the end of the analysis says what was not.
    observer.SetReportStepTexts(evoduri ? "HTML" : "", suffix);
    BuildReport(run, observer, format, folder);
    ordinary = html;
    if (!html) {
        // CSV writes a folder of tables with an index; PDF has no writer
        // and leaves nothing to open.
        pathToOpen.clear();
        const std::string index = AddBackslash(folder) + "index.csv";
        if (format.Format == CReportFormat::CSV && !observer.IsCancelled() && FileExists(index)) {
            writtenReports.push_back(index);
            pathToOpen = index;
        }
        return;
    }
    {
        const ReportStyleInfo style = format.GetEffectiveStyle(m_options);
        // The names the builder wrote the index page with.
        pathToOpen = AddBackslash(folder) + CHTMLReportBuilder::SafeIndexPageName(style.IndexPageName) +
                     CHTMLReportBuilder::SafePageExtension(style.PageExtension);
    }
    if (!observer.IsCancelled() && (FileExists(pathToOpen) || FolderExists(pathToOpen))) {
        writtenReports.push_back(pathToOpen);
        if (evoduri)
            notices.push_back(ViewerFormatNotice(pathToOpen));
    }
}

void CReportGenerator::CreateReports(const ReportRun& run, CReportRunObserver& observer, std::string& pathToOpen,
                                     bool& ordinary)
{
    observer.SetReportStepTexts("", "");
    m_reportNumber = m_reportCount = 0;
    pathToOpen.clear();
    ordinary = false;
    const CReportDest& main = m_profile.MainReportDest;
    // A type this version does not know (a profile of a later version, or
    // one edited by hand) writes nothing; that must not pass for a report.
    if (main.Type < CReportDest::Folder || main.Type > CReportDest::WebServer)
        throw std::runtime_error("Cannot write the report: the report destination type " +
                                 std::to_string(main.Type) + " is unknown to this version");
    if (main.Type == CReportDest::Folder) {
        // A blank folder would be the process's current folder, and the
        // shared Report folder that new profiles start with would let two
        // profiles overwrite each other's report: both mean the profile's own
        // folder under it.
        const std::string shared = GetAppDataFolder("Report");
        const std::string chosen = TrimCopy(main.OutputFolder);
        const bool own = !chosen.empty() && AddBackslash(chosen) != shared;
        const std::string folder = own ? main.OutputFolder : GetDefaultReportFolder(m_profile);
        BuildOneFormat(run, observer, main.Format, folder, pathToOpen, ordinary);
        return;
    }
    const std::string temp = GetTempReportFolder();
    if (FolderExists(RemoveBackslash(temp)) || FileExists(RemoveBackslash(temp)))
        ResetTempReportFolder(temp);
    if (main.Type == CReportDest::FTP || main.Type == CReportDest::Email) {
        BuildOneFormat(run, observer, main.Format, temp + main.Format.GetReportFileName(), pathToOpen, ordinary);
        // Written for the destination, which this version does not reach.
        if (!observer.IsCancelled() && !pathToOpen.empty())
            notices.push_back(NotDeliveredNotice(main, pathToOpen));
        return;
    }
    const std::vector<CReportFormat> formats =
        main.Type == CReportDest::Multiple ? reportFormats : std::vector<CReportFormat>();
    // Formats without a writer are named at the end instead of ending the
    // analysis in an error after the reports of the others.
    std::vector<CReportFormat> written;
    for (const CReportFormat& format : formats) {
        if (IsWrittenReportFormat(format.Format))
            written.push_back(format);
        else
            notices.push_back(UnwrittenFormatNotice(format.Format));
    }
    m_reportNumber = 0;
    m_reportCount = static_cast<int>(written.size());
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const CReportFormat& format = written[i];
        const std::string folder = temp + std::to_string(i + 1) + "/" + format.GetReportFileName();
        std::string path;
        bool plain = false;
        BuildOneFormat(run, observer, format, folder, path, plain);
        paths.push_back(path);
        if (i == 0) {
            pathToOpen = path;
            ordinary = plain;
        }
        if (observer.IsCancelled())
            return;
    }
    // Where each listed destination's report was written, and that it was
    // not delivered from there.
    if (main.Type != CReportDest::Multiple)
        return;
    bool anyEnabled = false;
    for (const CReportDest& dest : m_profile.ReportDests) {
        if (!dest.Enabled || dest.Type == CReportDest::Multiple)
            continue;
        anyEnabled = true;
        if (dest.Type == CReportDest::WebServer)
            continue;
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (written[i].IsEquivalent(m_options, dest.Format) && !paths[i].empty()) {
                notices.push_back(NotDeliveredNotice(dest, paths[i]));
                break;
            }
        }
    }
    if (!anyEnabled)
        notices.push_back(NoEnabledDestinationNotice());
}

void CReportGenerator::OpenReport(const std::string& path, bool ordinary)
{
    CDocumentOpener& opener = m_opener ? *m_opener : GetDocumentOpener();
    OpenResult result = OpenResult::Ok;
    if (ordinary) {
        // One launcher serves both window choices of the desktop.
        if (m_options.OpenWithChosenBrowser && !m_options.BrowserProgram.empty())
            result = opener.OpenWith(m_options.BrowserProgram, path);
        else
            result = opener.Open(path);
    } else if (EqualsNoCaseAscii(GetFileExt(path), ".nvlr")) {
        result = opener.OpenWith(GetProgramFilePath("NVLRViewer"), path);
    } else {
        result = opener.Open(path);
    }
    // The written report stays and the analysis is no failure for it: the
    // user is told where the report is.
    if (IsOpenFailure(result))
        notices.push_back(OpenFailureNotice(path, result));
}
