/*
 * Builds a reader from a profile, its options and a source format, and parses an Apache common
 * line with it. The two passes differ in the resolve flag alone, which changes the host text but
 * not the numeric address. A last reader, given neither profile nor format, shows the fallback.
 */
#include "analysis/LogReader.h"
#include "LogTestUtil.h"
#include "settings/LogSource.h"
#include "settings/Options.h"
#include "settings/Profile.h"

#include <gtest/gtest.h>

using namespace logtest;

TEST(LogReaderProfile, SettingsComeFromTheProfileItsOptionsAndTheSourceFormat)
{
    COptions options{COptions::DeferPreparation{}};
    options.ExcludeUrlQuery = true;
    ASSERT_TRUE(options.DnsNames.Add(0x0100007Fu, "frank.example.net"));
    CProfile profile;
    profile.Options = &options;
    profile.CustomAnalysisSettings = true;
    profile.AnalysisSettings.QueryMode = 4;
    profile.AnalysisSettings.QueryParameters = "sid";
    // Mode 2 applies the custom offset of 1.0 hour, so the hit lies at kFrankTime + 3600. The
    // reader's range starts and ends on that same second, so an unshifted time would fall outside
    // it.
    profile.AnalysisSettings.TimeZoneMode = 2;
    profile.AnalysisSettings.CustomTimeOffset = 1.0;
    profile.TrackingCode = true;
    profile.TrackerImage = "/t.gif";
    CLogFormat format;
    format.Format = CLogFormat::Apache;
    format.FormatSubType = 2;  // common

    // sid is cut from url but stays in query, while r is gone from both.
    const std::string line = "127.0.0.1 - - [10/Oct/2000:13:55:36 -0700] \"GET /t.gif?r=x&sid=1&v=2 HTTP/1.0\" 200 5";
    for (const bool resolve : {false, true}) {
        CLogReader reader(&profile, &format, resolve, false, kFrankTime + 3600, kFrankTime + 3600);
        EXPECT_EQ(reader.Kind(), 1);
        EXPECT_EQ(reader.FieldCodes().size(), 7u);
        LogHit hit;
        std::string text = line;
        ASSERT_TRUE(reader.ParseLine(text.data(), hit));
        EXPECT_EQ(hit.time, kFrankTime + 3600);
        EXPECT_STREQ(hit.url, "/t.gif?v=2");
        EXPECT_STREQ(hit.query, "sid=1&v=2");
        EXPECT_STREQ(hit.host, resolve ? "frank.example.net" : "127.0.0.1");
        EXPECT_EQ(hit.clientIPv4, 0x0100007Fu);
    }

    // Without a format the reader detects it; without a profile it uses defaults.
    CLogReader automatic(nullptr, nullptr, true, true, 0, 0);
    EXPECT_EQ(automatic.Kind(), 0);
    LogHit hit;
    std::string text = kFrankLine;
    ASSERT_TRUE(automatic.ParseLine(text.data(), hit));
    EXPECT_STREQ(hit.host, "127.0.0.1");
}
