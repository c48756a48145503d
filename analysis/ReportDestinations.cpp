// Where the reports of a profile go, which of them is opened, and opening it.

#include "analysis/Analyzer.h"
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

void CReportGenerator::BuildOneFormat(CAnalyzer& analyzer, const CReportFormat& format, const std::string& folder,
                                      std::string& pathToOpen, bool& ordinary)
{
    const bool html = format.Format == CReportFormat::HTML;
    const bool evoduri = html && format.GetEffectiveStyle(m_options).VavavEvoduri;
    // Each report written renews the suffix when there are several.
    const auto nextSuffix = [&] {
        ++m_reportNumber;
        if (m_reportCount > 1)
            analyzer.stepSuffix = " (format " + std::to_string(m_reportNumber) + " of " +
                                  std::to_string(m_reportCount) + ")";
    };
    nextSuffix();
    if (!evoduri) {
        BuildReport(analyzer, format, folder);
    } else {
        CReportFormat copy = format;
        analyzer.stepReportKind = "HTML";
        copy.Format = CReportFormat::HTML;
        BuildReport(analyzer, copy, folder);
        if (!analyzer.IsCancelled()) {
            analyzer.stepReportKind = "vavav evoduri";
            nextSuffix();
            // No writer of this format exists here: BuildReport refuses it by
            // name, and nothing links or opens a file that was not written.
            copy.Format = 3;
            BuildReport(analyzer, copy, AddBackslash(folder) + "Report.nvlr");
        }
    }
    ordinary = html;
    if (!html) {
        // CSV writes a folder of tables with an index; PDF has no writer
        // and leaves nothing to open.
        pathToOpen.clear();
        const std::string index = AddBackslash(folder) + "index.csv";
        if (format.Format == CReportFormat::CSV && !analyzer.IsCancelled() && FileExists(index)) {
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
    if (!analyzer.IsCancelled() && (FileExists(pathToOpen) || FolderExists(pathToOpen)))
        writtenReports.push_back(pathToOpen);
}

void CReportGenerator::CreateReports(CAnalyzer& analyzer, std::string& pathToOpen, bool& ordinary)
{
    analyzer.stepReportKind.clear();
    analyzer.stepSuffix.clear();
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
        BuildOneFormat(analyzer, main.Format, folder, pathToOpen, ordinary);
        return;
    }
    const std::string temp = GetTempReportFolder();
    if (FolderExists(RemoveBackslash(temp)) || FileExists(RemoveBackslash(temp)))
        ResetTempReportFolder(temp);
    if (main.Type == CReportDest::FTP || main.Type == CReportDest::Email) {
        BuildOneFormat(analyzer, main.Format, temp + main.Format.GetReportFileName(), pathToOpen, ordinary);
        return;
    }
    const std::vector<CReportFormat> formats =
        main.Type == CReportDest::Multiple ? reportFormats : std::vector<CReportFormat>();
    m_reportNumber = 0;
    m_reportCount = 0;
    for (const CReportFormat& format : formats)
        m_reportCount +=
            format.Format == CReportFormat::HTML && format.GetEffectiveStyle(m_options).VavavEvoduri ? 2 : 1;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        const CReportFormat& format = formats[i];
        const std::string folder = temp + std::to_string(i + 1) + "/" + format.GetReportFileName();
        std::string path;
        bool plain = false;
        BuildOneFormat(analyzer, format, folder, path, plain);
        if (i == 0) {
            pathToOpen = path;
            ordinary = plain;
        }
        if (analyzer.IsCancelled())
            break;
    }
}

void CReportGenerator::OpenReport(CAnalyzer& analyzer, const std::string& path, bool ordinary)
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
    if (result == OpenResult::Ok)
        return;
    std::string message = "Cannot open report " + path;
    switch (result) {
    case OpenResult::FileNotFound: message += "\n\nFile not found."; break;
    case OpenResult::AccessDenied: message += "\n\nAccess denied."; break;
    case OpenResult::NoAssociation:
        message += "\n\nThere is no application associated with the given file name extension.";
        break;
    default: break;
    }
    // The written report stays; the analysis is not marked cancelled.
    analyzer.SetError(message, "Report", "");
}
