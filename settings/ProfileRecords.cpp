/*
 * Resolves a report format's own settings against the global options, and tidies and describes
 * format, destination and landing-page records. The effective getters each pick between a custom
 * value and its global counterpart, and the equivalence test compares their results instead of the
 * raw fields, so dormant values behind a switched-off option do not count. Normalizing works on
 * the raw fields and never looks at the global options.
 */
#include "settings/ProfileRecords.h"

#include "foundation/TextUtils.h"
#include "settings/Options.h"

bool CompareReportStyleInfo(const ReportStyleInfo& a, const ReportStyleInfo& b)
{
    return a == b;
}

std::string CopyCString(const std::string& text)
{
    return text;
}

// ---- CReportFormat ----

std::string CReportFormat::GetEffectiveTitle(const COptions& options) const
{
    // The custom title wins even when it is empty, which lets one report suppress the global
    // title. The language below behaves differently: an empty one falls back to the global choice.
    if (CustomGeneral && CustomTitleOn)
        return Title;
    if (options.GlobalTitleOn)
        return options.GlobalTitle;
    return std::string();
}

std::string CReportFormat::GetEffectiveLanguage(const COptions& options) const
{
    if (CustomGeneral && !Language.empty())
        return Language;
    return options.ReportLanguage;
}

ReportStyleInfo CReportFormat::GetEffectiveStyle(const COptions& options) const
{
    ReportStyleInfo info;
    // The condition groups as (CustomHtml and not UseGlobal), so a Style of -1 yields the global
    // style even while the custom HTML values apply.
    info.Style = CustomHtml && Style != UseGlobal ? Style : options.HtmlStyle;
    info.Layout = CustomHtml && Layout != UseGlobal ? Layout : options.HtmlLayout;
    info.CategoryLayout =
        CustomHtml && CategoryLayout != UseGlobal ? CategoryLayout : options.HtmlCategoryLayout;
    // Texts have no UseGlobal value, so each has a switch of its own; with the switch on, an empty
    // extension is taken as it is.
    info.PageExtension = CustomHtml && CustomPageExtensionOn ? PageExtension : options.PageExtension;
    info.IndexPageName = CustomHtml && CustomIndexPageOn ? IndexPageName : options.IndexPageName;
    // There is no global counterpart, so the flag counts even while CustomHtml is off, and two
    // formats differing only here are not equivalent.
    info.VavavEvoduri = VavavEvoduri;
    return info;
}

ReportPdfSettings CReportFormat::GetEffectivePdfSettings(const COptions& options) const
{
    ReportPdfSettings pdf;
    pdf.PageSize = CustomPdf && PageSize != UseGlobal ? PageSize : options.PdfPageSize;
    // A bool cannot say "global", so CustomPdf alone decides for both flags.
    pdf.ShowContents = CustomPdf ? ShowContents : options.PdfShowContents;
    pdf.EmbeddedFonts = CustomPdf ? EmbeddedFonts : options.PdfEmbeddedFonts;
    return pdf;
}

// A custom value equal to the global one counts as the same: Style 1 set here matches a format
// that inherits a global style of 1. The answer therefore holds only for the options passed in.
bool CReportFormat::IsEquivalent(const COptions& options, const CReportFormat& other) const
{
    if (GetEffectiveTitle(options) != other.GetEffectiveTitle(options))
        return false;
    if (GetEffectiveLanguage(options) != other.GetEffectiveLanguage(options))
        return false;
    if (Format != other.Format)
        return false;
    if (Format == HTML)
        return CompareReportStyleInfo(GetEffectiveStyle(options), other.GetEffectiveStyle(options));
    if (Format == PDF)
        return GetEffectivePdfSettings(options) == other.GetEffectivePdfSettings(options);
    // CSV has no settings beyond title and language, which were compared above.
    return true;
}

std::string CReportFormat::GetFileExtension() const
{
    switch (Format) {
    case PDF:
        return "pdf";
    case CSV:
        return "csv";
    default:
        return std::string();
    }
}

std::string CReportFormat::GetReportFileName() const
{
    if (Format == PDF || Format == CSV)
        return "Report." + GetFileExtension();
    return std::string();
}

void CReportFormat::Normalize()
{
    Language = TrimCopy(Language);
    Title = TrimCopy(Title);
    if (Format == HTML) {
        PageExtension = TrimCopy(PageExtension);
        IndexPageName = TrimCopy(IndexPageName);
    } else {
        // Only the switch is cleared; the values behind it stay in the record, untrimmed.
        CustomHtml = false;
    }
    if (Format != PDF)
        CustomPdf = false;
}

// ---- CReportDest ----

void CReportDest::Normalize()
{
    // Starts from a default record and copies back what the type uses, so unused fields return to
    // their defaults, not to blank: a Folder destination ends with FTPPort 21. A field added to
    // the class is lost here unless some case copies it.
    CReportDest fresh;
    fresh.Format = Format;
    fresh.Type = Type;
    fresh.Enabled = Enabled;
    switch (Type) {
    case Folder:
        fresh.OutputFolder = TrimCopy(OutputFolder);
        fresh.RemoveOldFiles = RemoveOldFiles;
        break;
    case FTP:
        fresh.FTPPath = TrimCopy(FTPPath);
        fresh.FTPServer = TrimCopy(FTPServer);
        fresh.FTPUserName = TrimCopy(FTPUserName);
        fresh.FTPPort = FTPPort;
        fresh.FTPPassword = FTPPassword;
        fresh.FTPPassiveMode = FTPPassiveMode;
        fresh.RemoveOldFiles = RemoveOldFiles;
        break;
    case Email:
        fresh.EmailAddress = TrimCopy(EmailAddress);
        fresh.CustomMailContents = CustomMailContents;
        // With custom contents off, the three texts and DoNotAttach all fall back to their
        // defaults.
        if (CustomMailContents) {
            fresh.MailSubject = TrimCopy(MailSubject);
            fresh.AttachmentName = TrimCopy(AttachmentName);
            fresh.MailMessage = MailMessage;
            fresh.DoNotAttach = DoNotAttach;
        }
        break;
    case WebServer:
        fresh.WebServerUsers = TrimCopy(WebServerUsers);
        fresh.CustomDashboard = CustomDashboard;
        fresh.Dashboard = Dashboard;
        fresh.IncludeDetailedLogData = IncludeDetailedLogData;
        break;
    // Multiple and unknown types keep just the format, the type and the enabled flag.
    default:
        break;
    }
    *this = std::move(fresh);
}

std::string CReportDest::GetDescription() const
{
    switch (Type) {
    case Folder:
        return OutputFolder;
    case FTP:
        // A slash is put in only when the path lacks one, so "in" and "/in" give the same text.
        return "ftp://" + FTPServer + (FTPPath.starts_with('/') ? "" : "/") + FTPPath;
    case Email:
        return "mailto: " + EmailAddress;
    case WebServer:
        return "Web server";
    default:
        return std::string();
    }
}

// ---- CLandingPage ----

std::string CLandingPage::GetDescription() const
{
    // "*" stands for an empty mask, since Match then tests no path. With parameter src and value
    // ppc the text becomes "*?src=ppc"; a value without a name is not shown, just as Match ignores
    // it.
    std::string text = FileMask.empty() ? std::string("*") : FileMask;
    if (!ParameterName.empty()) {
        text += "?" + ParameterName;
        if (!ParameterValue.empty())
            text += "=" + ParameterValue;
    }
    if (!SearchEngine.empty())
        text += "; " + SearchEngine;
    return text;
}
