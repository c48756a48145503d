#pragma once

// The help pages the program's dialogs, pages and messages open. Each is a
// page of the program folder's Help folder; the contents page links them all.

#include <array>

inline constexpr std::array<const char*, 21> kHelpTopics = {
    "index.htm",
    "nodata.htm",
    "comparison.htm",
    "profileproperties_general.htm",
    "profileproperties_general.htm#customanalysissettings",
    "profileproperties_logfiles.htm",
    "profileproperties_filters.htm",
    "profileproperties_report.htm",
    "profileproperties_timerange.htm",
    "profileproperties_tracking.htm",
    "log_formats.htm",
    "creating_filters.htm",
    "creating_filters.htm#values",
    "organic_and_paid_search_results.htm",
    "goal_conversion_tracking.htm",
    "options_report_contents.htm",
    "report_format.htm",
    "ftp_settings.htm",
    "mail_contents.htm",
    "options_report_webserver.htm",
    "web_server_general.htm",
};
