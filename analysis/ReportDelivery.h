#pragma once

// What this version does with a profile's report destinations, in the words
// the user reads. It writes HTML and CSV reports into folders; it does not
// upload them by FTP, send them by e-mail, copy the reports of listed
// destinations to their folders, publish to the report web server, or write
// PDF and Vavav Evoduri reports (the settings of all of these are kept).
// The destination page shows a short note where the user makes such a
// choice; an analysis none of whose reports could be written is refused
// before it starts; a finished analysis ends with notices of what was
// written where and what was not delivered, and is no error for that.

#include <cstdint>
#include <string>

class CProfile;
class CReportDest;
enum class OpenResult;

// True for the formats this version writes (HTML and CSV).
bool IsWrittenReportFormat(int32_t format);

// The note shown next to the destination and format choice: what of the
// choice is not delivered or not written; empty when all of it is. `listed`:
// the choice is one destination of a "Multiple" list.
std::string ReportDestinationNote(int32_t type, int32_t format, bool viewerFormat, bool listed = false);

// The message that refuses a profile's analysis before it starts because
// none of its reports could be written (PDF only); empty when the analysis
// can run.
std::string ReportRefusalBeforeRun(const CProfile& profile);

// Notices at the end of an analysis.
// The report of a destination of type FTP, e-mail or a listed folder was
// written to `writtenPath` and not delivered.
std::string NotDeliveredNotice(const CReportDest& dest, const std::string& writtenPath);
// The report of a format without a writer (PDF) was not written.
std::string UnwrittenFormatNotice(int32_t format);
// An HTML report with the report viewer's file asked for: only the HTML was written.
std::string ViewerFormatNotice(const std::string& htmlPath);
// The profile publishes to the report web server.
std::string WebServerNotice();
// "Multiple" without an enabled destination.
std::string NoEnabledDestinationNotice();
// The finished report could not be opened: its path, so that the user can
// open it, and the reason.
std::string OpenFailureNotice(const std::string& path, OpenResult result);
