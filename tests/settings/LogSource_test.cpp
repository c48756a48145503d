#include <gtest/gtest.h>

#include "settings/LogSource.h"

#include <string>

TEST(LogSource, DefaultsAreALocalEnabledSourceWithAutomaticFormat)
{
    CLogSource source;
    EXPECT_EQ(source.Source, CLogSource::LocalFile);
    EXPECT_EQ(source.FTPPort, 21);
    EXPECT_TRUE(source.SourceEnabled);
    EXPECT_FALSE(source.FTPPassiveMode);
    EXPECT_EQ(source.LogFormat.Format, CLogFormat::Auto);
    EXPECT_EQ(source.LogFormat.FormatSubType, 0);
    EXPECT_EQ(source.LogFormat.FieldSeparator, 0);
    EXPECT_FALSE(source.LogFormat.FileNameIncludesDomain);
}

TEST(LogFormat, ApachePresets)
{
    const std::string combined =
        "%h %l %u %t \\\"%r\\\" %>s %b \\\"%{Referer}i\\\" \\\"%{User-Agent}i\\\"";
    struct Case {
        int32_t format, subType;
        std::string expected;
        bool domain;
        int32_t separator;
    };
    const Case cases[] = {
        {1, 0, "", true, 0},
        {1, 1, combined, false, 0},
        {1, 2, "%h %l %u %t \\\"%r\\\" %>s %b", false, 0},
        {1, 3, "%v " + combined, false, 0},
        {1, 4, combined, true, 0},
        {1, 5, "%h %t", true, 1},
        {1, 9, "", false, 0},
        {2, 5, "", false, 0},
        {0, 1, "", false, 0},
    };
    for (const Case& c : cases) {
        CLogFormat format;
        format.Format = c.format;
        format.FormatSubType = c.subType;
        format.CustomFormat = "%h %t";
        format.FileNameIncludesDomain = true;
        format.FieldSeparator = 1;
        bool domain = !c.domain;
        std::string text = "garbage";
        int32_t separator = 77;
        format.GetApacheFormat(domain, text, separator);
        EXPECT_EQ(text, c.expected) << c.format << "/" << c.subType;
        EXPECT_EQ(domain, c.domain) << c.format << "/" << c.subType;
        EXPECT_EQ(separator, c.separator) << c.format << "/" << c.subType;
    }
}

TEST(LogFormat, KeyText)
{
    CLogFormat format;
    EXPECT_EQ(format.GetKeyText(), "");
    format.Format = 2;
    EXPECT_EQ(format.GetKeyText(), "2");
    format.Format = 4;
    EXPECT_EQ(format.GetKeyText(), "4");
    format.Format = 1;
    format.FormatSubType = 3;
    format.CustomFormat = "ignored";
    EXPECT_EQ(format.GetKeyText(), "1;3");
    format.FormatSubType = 5;
    format.CustomFormat = "a;b";
    EXPECT_EQ(format.GetKeyText(), std::string("1;5;0;a\x01") + "b");
    format.FileNameIncludesDomain = true;
    format.FieldSeparator = 1;
    EXPECT_EQ(format.GetKeyText(), std::string("1;5;1;1;a\x01") + "b");
}
