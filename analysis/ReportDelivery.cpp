/*
 * Turns destination types, formats and open results into the sentences the user reads, and decides
 * whether an analysis may start at all. The functions keep no state and write no report: they
 * return text, and an empty string from the note or the refusal means there is nothing to say. The
 * refusal is meant for before the run, the notices for after it, when the report generator
 * collects them. The format test here is shared with the generator, so a format added to it is
 * also handed to the builders.
 */
#include "analysis/ReportDelivery.h"

#include "analysis/ReportGeneration.h"
#include "platform/DocumentOpener.h"
#include "settings/Profile.h"

bool IsWrittenReportFormat(int32_t format)
{
    return format == CReportFormat::HTML || format == CReportFormat::CSV;
}

std::string ReportDestinationNote(int32_t type, int32_t format, bool viewerFormat, bool listed)
{
    std::string note;
    // The line break goes in only before a second sentence, so one remark stays a single line.
    // E-mail with HTML and the viewer file gives two lines, the delivery first and the format
    // second.
    const auto add = [&note](const char* text) {
        if (!note.empty())
            note += '\n';
        note += text;
    };
    switch (type) {
    case CReportDest::FTP:
        add("Not uploaded: this version has no FTP upload. The report is written to the temporary report folder.");
        break;
    case CReportDest::Email:
        add("Not sent: this version has no e-mail delivery. The report is written to the temporary report folder.");
        break;
    case CReportDest::WebServer:
        add("The report web server is not part of this version: no report is written for it.");
        break;
    case CReportDest::Multiple:
        add("Listed destinations are not delivered: their reports are written to numbered folders of the "
            "temporary report folder.");
        break;
    // A folder lands here and needs a remark only as part of a list; a main folder destination is
    // written in place.
    default:
        if (listed)
            add("Not copied to the folder: the report of a listed destination is written to a numbered folder "
                "of the temporary report folder.");
        break;
    }
    // Multiple and the web server have no format of their own here.
    if (type == CReportDest::Multiple || type == CReportDest::WebServer)
        return note;
    if (format == CReportFormat::PDF)
        add("PDF reports are not written in this version; an analysis with only PDF reports is refused. "
            "Choose HTML or CSV.");
    else if (format == CReportFormat::HTML && viewerFormat)
        add("The file for the report viewer program is not written in this version: only the HTML report is.");
    return note;
}

std::string ReportRefusalBeforeRun(const CProfile& profile)
{
    const CReportDest& main = profile.MainReportDest;
    // These types write exactly one report, so its format alone decides.
    if (main.Type == CReportDest::Folder || main.Type == CReportDest::FTP || main.Type == CReportDest::Email)
        return IsWrittenReportFormat(main.Format.Format) ? std::string() : UnwrittenFormatMessage(main.Format.Format);
    // The web server gets no refusal, since its notice comes at the end of the run. An unknown
    // type passes here too and is stopped when the reports are created.
    if (main.Type != CReportDest::Multiple)
        return std::string();
    // Listed destinations: refused only when every report would be refused
    // and no web server takes the analysis either.
    int32_t unwritten = -1;
    for (const CReportDest& dest : profile.ReportDests) {
        // Disabled entries must not count: a disabled HTML entry beside an enabled PDF one still
        // leads to a refusal.
        if (!dest.Enabled || dest.Type == CReportDest::Multiple)
            continue;
        // One usable entry is enough to let the run start; the formats that cannot be written are
        // then named in notices.
        if (dest.Type == CReportDest::WebServer || IsWrittenReportFormat(dest.Format.Format))
            return std::string();
        // With several unwritable formats the last one in the list gives the message its name.
        unwritten = dest.Format.Format;
    }
    // Still -1 means that no enabled entry was found, which is no refusal: the run goes on and
    // ends with the notice for that case.
    return unwritten < 0 ? std::string() : UnwrittenFormatMessage(unwritten);
}

std::string NotDeliveredNotice(const CReportDest& dest, const std::string& writtenPath)
{
    std::string what;
    switch (dest.Type) {
    case CReportDest::FTP:
        what = "not uploaded to " + dest.GetDescription() + ": this version does not upload reports by FTP";
        break;
    case CReportDest::Email:
        what = "not sent to " + dest.EmailAddress + ": this version does not send reports by e-mail";
        break;
    // Listed folders come here; the generator skips web server entries before it asks for this
    // notice.
    default:
        what = "not copied to " + dest.GetDescription() +
               ": this version does not copy the reports of listed destinations";
        break;
    }
    return "The report was written to " + writtenPath + " and " + what + ".";
}

std::string UnwrittenFormatNotice(int32_t format)
{
    const char* name = format == CReportFormat::PDF ? "PDF" : "Vavav Evoduri";
    return std::string("The ") + name + " report was not written: this version writes HTML and CSV reports only.";
}

std::string ViewerFormatNotice(const std::string& htmlPath)
{
    // Worded as the switch on the Report page that asks for this file.
    return "The file for the report viewer program was not written: this version writes HTML and CSV reports "
           "only. The HTML report was written to " +
           htmlPath + ".";
}

std::string WebServerNotice()
{
    return "No report was written for the report web server: the server makes its reports from the analysis "
           "cache itself, and it is not part of this version.";
}

std::string NoEnabledDestinationNotice()
{
    return "No report was written: no listed report destination is enabled.";
}

std::string OpenFailureNotice(const std::string& path, OpenResult result)
{
    std::string message = "Cannot open report " + path;
    const std::string reason = DescribeOpenFailure(result);
    // The reason gets a paragraph of its own, left out when there is no description, so that no
    // blank gap remains before the closing sentence.
    if (!reason.empty())
        message += "\n\n" + reason;
    return message + "\n\nThe report was written there: open it yourself.";
}
