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

TEST(LogSource, NormalizeKeepsOnlyWhatTheTypeUses)
{
    CLogSource full;
    full.FilePath = "  /var/log/a.log ";
    full.FTPPath = " /logs ";
    full.FTPServer = " Ftp.Example.com ";
    full.FTPUserName = " joe ";
    full.FTPPassword = " secret ";
    full.FTPPort = 2121;
    full.FTPPassiveMode = true;
    full.HTTPPath = " http://h/a.log ";
    full.HTTPUserName = " ann ";
    full.HTTPPassword = " pw ";
    full.ServerName = " web1 ";
    full.SourceEnabled = false;
    full.LogFormat.Format = CLogFormat::Apache;
    full.LogFormat.FormatSubType = 5;
    full.LogFormat.CustomFormat = " %h %t ";
    full.LogFormat.FileNameIncludesDomain = true;
    full.LogFormat.FieldSeparator = 1;

    CLogSource local = full;
    local.Source = CLogSource::LocalFile;
    local.Normalize();
    EXPECT_EQ(local.FilePath, "/var/log/a.log");
    EXPECT_EQ(local.FTPServer, "");
    EXPECT_EQ(local.FTPPassword, "");
    EXPECT_EQ(local.FTPPort, 21);
    EXPECT_FALSE(local.FTPPassiveMode);
    EXPECT_EQ(local.HTTPPassword, "");
    EXPECT_EQ(local.ServerName, "web1");
    EXPECT_FALSE(local.SourceEnabled);
    EXPECT_EQ(local.LogFormat.CustomFormat, "%h %t");
    EXPECT_EQ(local.LogFormat.FormatSubType, 5);

    CLogSource ftp = full;
    ftp.Source = CLogSource::FTP;
    ftp.LogFormat.FormatSubType = 1;
    ftp.Normalize();
    EXPECT_EQ(ftp.FilePath, "");
    EXPECT_EQ(ftp.FTPPath, "/logs");
    EXPECT_EQ(ftp.FTPServer, "Ftp.Example.com");
    EXPECT_EQ(ftp.FTPUserName, "joe");
    EXPECT_EQ(ftp.FTPPassword, " secret ") << "passwords stay as typed";
    EXPECT_EQ(ftp.FTPPort, 2121);
    EXPECT_TRUE(ftp.FTPPassiveMode);
    EXPECT_EQ(ftp.HTTPPath, "");
    EXPECT_EQ(ftp.LogFormat.CustomFormat, "") << "only the custom preset keeps its format string";
    EXPECT_EQ(ftp.LogFormat.FormatSubType, 1);

    CLogSource http = full;
    http.Source = CLogSource::HTTP;
    http.LogFormat.Format = CLogFormat::IIS;
    http.Normalize();
    EXPECT_EQ(http.HTTPPath, "http://h/a.log");
    EXPECT_EQ(http.HTTPUserName, "ann");
    EXPECT_EQ(http.HTTPPassword, " pw ");
    EXPECT_EQ(http.FTPServer, "");
    EXPECT_EQ(http.FilePath, "");
    EXPECT_EQ(http.LogFormat.FormatSubType, 0);
    EXPECT_EQ(http.LogFormat.CustomFormat, "");
    EXPECT_TRUE(http.LogFormat.FileNameIncludesDomain);
    EXPECT_EQ(http.LogFormat.FieldSeparator, 1);
}

TEST(LogSource, FormatPathAndDescription)
{
    CLogSource ftp;
    ftp.Source = CLogSource::FTP;
    ftp.FTPServer = "FTP.Example.com";
    EXPECT_EQ(ftp.FormatPath("logs/a.log", false), "ftp://FTP.Example.com/logs/a.log");
    EXPECT_EQ(ftp.FormatPath("/logs/a.log", true), "ftp://ftp.example.com/logs/a.log");
    ftp.FTPPath = " /a.log ;; b.log ; ";
    EXPECT_EQ(ftp.GetDescription(), "ftp://FTP.Example.com/a.log; ftp://FTP.Example.com/b.log");

    CLogSource http;
    http.Source = CLogSource::HTTP;
    EXPECT_EQ(http.FormatPath("HTTP://WWW.Example.COM/Logs/A.log", true), "http://www.example.com/Logs/A.log");
    EXPECT_EQ(http.FormatPath("WWW.Example.COM/Logs/A.log", true), "http://www.example.com/Logs/A.log");
    EXPECT_EQ(http.FormatPath("WWW.Example.COM/Logs/A.log", false), "http://WWW.Example.COM/Logs/A.log");

    // Credentials in an address are never shown.
    http.HTTPPath = "https://joe:secret@Host.example/a.log; host2/b.log;me@host3";
    EXPECT_EQ(http.GetDescription(), "https://Host.example/a.log; http://host2/b.log; http://host3");

    CLogSource local;
    local.FilePath = "/var/log/*.log;/x.log";
    EXPECT_EQ(local.GetDescription(), "/var/log/*.log;/x.log");
    EXPECT_EQ(local.FormatPath("/p", true), "/p");
}
