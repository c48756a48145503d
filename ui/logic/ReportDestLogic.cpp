/*
 * Holds the decisions behind a report destination form as plain functions, plus an editable list
 * of destinations. Type, format and nesting determine the choices and the visible controls; a
 * format change rewrites the paths, and validation returns the first problem found. For HTML a
 * path names a folder, for PDF and CSV a file, and the path functions, labels and checks all
 * depend on that distinction. The list model works on a selected row, which its operations keep in
 * step with the records.
 */
#include "ui/logic/ReportDestLogic.h"

#include "foundation/TextUtils.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"

#include <algorithm>

namespace {

PromptRequest Warning(const std::string& text)
{
    PromptRequest prompt;
    prompt.title = "Report";
    prompt.text = text;
    prompt.icon = PromptIcon::Warning;
    return prompt;
}

std::string ExtensionOf(int format)
{
    return format == CReportFormat::PDF ? "pdf" : format == CReportFormat::CSV ? "csv" : "";
}

// Either kind of slash at the end is accepted, so a path that already ends in one is not given a
// second.
std::string WithSlash(std::string path)
{
    if (path.empty() || (path.back() != '/' && path.back() != '\\'))
        path += '/';
    return path;
}

} // namespace

std::vector<ReportChoice> ReportDestinationChoices(bool webServerAllowed, bool nested)
{
    std::vector<ReportChoice> choices{{"Local drive", CReportDest::Folder},
                                      {"FTP", CReportDest::FTP},
                                      {"E-mail", CReportDest::Email}};
    if (webServerAllowed)
        choices.push_back({"Web server", CReportDest::WebServer});
    // A nested page is not offered "Multiple", which keeps one list of destinations from
    // containing another.
    if (!nested)
        choices.push_back({"Multiple", CReportDest::Multiple});
    return choices;
}

std::vector<ReportChoice> ReportFormatChoices()
{
    return {{"HTML", CReportFormat::HTML}, {"PDF", CReportFormat::PDF}, {"CSV", CReportFormat::CSV}};
}

int ReportChoiceRow(const std::vector<ReportChoice>& choices, int value)
{
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == value)
            return static_cast<int>(i);
    // The fallback is the first row, so a caller cannot tell a missing value from a match there.
    return 0;
}

ReportDestVisibility ComputeReportDestVisibility(int type, int format, bool nested)
{
    // The folder and file labels exclude each other and appear only for local and FTP
    // destinations. For example, FTP with PDF on a page that is not nested shows ftp, fileLabel,
    // format and chartPeriod, and nothing else.
    ReportDestVisibility v;
    const bool html = format == CReportFormat::HTML;
    const bool localOrFtp = type == CReportDest::Folder || type == CReportDest::FTP;
    v.localPath = type == CReportDest::Folder;
    v.ftp = type == CReportDest::FTP;
    v.email = type == CReportDest::Email;
    v.folderLabel = localOrFtp && html;
    v.fileLabel = localOrFtp && !html;
    v.removeOld = localOrFtp && html;
    v.vavav = (localOrFtp || type == CReportDest::Email) && html;
    v.format = localOrFtp || type == CReportDest::Email;
    v.list = type == CReportDest::Multiple;
    v.webServer = type == CReportDest::WebServer;
    v.chartPeriod = !nested && type != CReportDest::WebServer;
    return v;
}

std::string ReportFtpText(const std::string& server, const std::string& path)
{
    if (server.empty() || path.empty())
        return std::string();
    return "ftp://" + server + (path.front() == '/' ? "" : "/") + path;
}

std::string ReportFolderPart(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

void ApplyReportFormatChange(int oldFormat, int newFormat, std::string& localPath, std::string& ftpPath)
{
    // Without this return an unchanged HTML format would get a file name appended, and an
    // unchanged PDF or CSV format would lose the user's own file name.
    if (oldFormat == newFormat)
        return;
    const std::string extension = ExtensionOf(newFormat);
    // The old path is a folder here, so the whole of it is kept: "/out" becomes "/out/Report.pdf".
    if (oldFormat == CReportFormat::HTML) {
        localPath = WithSlash(localPath) + "Report." + extension;
        ftpPath = WithSlash(ftpPath) + "Report." + extension;
    } else if (newFormat == CReportFormat::HTML) {
        // Going back to a folder drops the file name: "/out/Report.pdf" becomes "/out/".
        localPath = ReportFolderPart(localPath);
        ftpPath = ReportFolderPart(ftpPath);
    } else {
        // Between two file formats the name is replaced as well as the extension, so
        // "/out/jan.pdf" becomes "/out/Report.csv".
        localPath = WithSlash(ReportFolderPart(localPath)) + "Report." + extension;
        ftpPath = WithSlash(ReportFolderPart(ftpPath)) + "Report." + extension;
    }
}

std::string DefaultReportPath(int format)
{
    const std::string folder = WithSlash(GetAppDataFolder("Report"));
    if (format == CReportFormat::HTML)
        return folder;
    return folder + "Report." + ExtensionOf(format);
}

std::string ReportFileFilter(const std::string& extension)
{
    // Only ASCII letters are raised, independent of the locale. The pattern keeps the extension as
    // given: "csv" yields "CSV Files (*.csv);;All Files (*)".
    std::string upper = extension;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper + " Files (*." + extension + ");;All Files (*)";
}

std::string CompleteReportFileName(const std::string& path, const std::string& extension)
{
    // The dot is looked for only after the last slash, so that a dot in a folder name does not
    // count as an extension: "/v1.2/sales" with "pdf" becomes "/v1.2/sales.pdf". A name with any
    // dot in it is returned unchanged.
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.find('.') != std::string::npos)
        return path;
    return path + "." + extension;
}

ReportFormProblem ValidateReportDestForm(const ReportDestForm& form)
{
    // Texts are trimmed only for the empty checks and the form is not altered, so blanks alone
    // count as no entry. A type without a case, such as the web server, has nothing to check and
    // passes.
    switch (form.type) {
    case CReportDest::Folder: {
        const std::string path = TrimCopy(form.localPath);
        const bool html = form.format == CReportFormat::HTML;
        if (path.empty())
            return {"path", Warning(html ? "Please enter report folder" : "Please enter report file name")};
        // A file format needs a name after the folder, whereas for HTML a trailing slash is fine.
        if (!html && (path.back() == '/' || path.back() == '\\'))
            return {"path", Warning("Please enter report path including file name")};
        break;
    }
    case CReportDest::FTP:
        if (TrimCopy(form.ftpText).empty())
            return {"ftp", Warning("Please specify FTP settings (click Edit to do it)")};
        break;
    case CReportDest::Email:
        if (TrimCopy(form.email).empty())
            return {"email", Warning("Please enter e-mail address")};
        if (form.email.find('@') == std::string::npos)
            return {"email", Warning("Please enter valid e-mail address")};
        break;
    case CReportDest::Multiple:
        // none_of is true for an empty range, so a list without destinations is refused as well.
        if (std::none_of(form.listChecks.begin(), form.listChecks.end(), [](bool on) { return on; }))
            return {"list", Warning("Please specify at least one report destination")};
        break;
    default:
        break;
    }
    return {};
}

std::string ReportUsersText(int count)
{
    return "Users who can access this profile: " + std::to_string(count);
}

bool CReportDestListModel::OfferWebServerForAdd() const
{
    // A disabled web server destination counts too.
    return std::none_of(dests.begin(), dests.end(),
                        [](const CReportDest& d) { return d.Type == CReportDest::WebServer; });
}

void CReportDestListModel::Add(const CReportDest& dest)
{
    // The copy is enabled whatever state dest carries, and the selection moves to the new last
    // row.
    dests.push_back(dest);
    dests.back().Enabled = true;
    selected = static_cast<int>(dests.size()) - 1;
}

void CReportDestListModel::Replace(const CReportDest& dest)
{
    if (!HasSelection())
        return;
    // The row's check mark belongs to the list, so it is saved before the record is overwritten
    // and then put back.
    const bool enabled = dests[selected].Enabled;
    dests[selected] = dest;
    dests[selected].Enabled = enabled;
}

void CReportDestListModel::DeleteSelected()
{
    if (!HasSelection())
        return;
    dests.erase(dests.begin() + selected);
    // The selection returns to the first row, wherever the deleted one was; -1 marks an empty
    // list.
    selected = dests.empty() ? -1 : 0;
}

void CReportDestListModel::MoveUp()
{
    if (!HasSelection() || selected == 0)
        return;
    // The whole record moves, with its Enabled flag, and the selection follows it so that repeated
    // calls keep moving the same destination.
    std::swap(dests[selected], dests[selected - 1]);
    --selected;
}

void CReportDestListModel::MoveDown()
{
    if (!HasSelection() || selected + 1 >= static_cast<int>(dests.size()))
        return;
    std::swap(dests[selected], dests[selected + 1]);
    ++selected;
}

void CReportDestListModel::CheckAll(bool enabled)
{
    for (CReportDest& dest : dests)
        dest.Enabled = enabled;
}

void CReportDestListModel::InvertAll()
{
    for (CReportDest& dest : dests)
        dest.Enabled = !dest.Enabled;
}

bool CReportDestListModel::AnyEnabled() const
{
    return std::any_of(dests.begin(), dests.end(), [](const CReportDest& d) { return d.Enabled; });
}

void ApplyReportDestDefaults(CReportDest& dest, const COptions& options)
{
    // The two switches are independent. Where one is off, the destination's own values are
    // overwritten, so a later change of the global options shows up the next time this runs.
    if (!dest.CustomMailContents) {
        dest.MailSubject = options.MailSubject;
        dest.MailMessage = options.MailMessage;
        dest.AttachmentName = options.MailAttachmentName;
    }
    if (!dest.CustomDashboard)
        dest.Dashboard = options.Dashboard;
}

CReportDest MakeNewReportDest(const COptions& options)
{
    CReportDest dest;
    dest.Type = CReportDest::Folder;
    dest.Format.Format = CReportFormat::HTML;
    dest.Enabled = true;
    // The defaults are applied last and reach only those fields whose custom switch is off in the
    // fresh record.
    ApplyReportDestDefaults(dest, options);
    return dest;
}
