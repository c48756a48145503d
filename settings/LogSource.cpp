/*
 * Turns the settings of a log source into the forms other code works with: an Apache format
 * string, a key text for the format, a cleaned copy of the settings, and URLs for remote paths.
 * What is produced hangs on the Format and Source values, and values outside the known ones fall
 * back to empty or default results. FormatPath takes a single path, so GetDescription first splits
 * the ';'-separated list and then joins the finished URLs again.
 */
#include "settings/LogSource.h"

#include "foundation/TextUtils.h"

#include <string>

namespace {

// The Apache presets; inner quotes keep their backslash, which the format
// parser reads as a plain quote.
const char kCombined[] = "%h %l %u %t \\\"%r\\\" %>s %b \\\"%{Referer}i\\\" \\\"%{User-Agent}i\\\"";
const char kCommon[] = "%h %l %u %t \\\"%r\\\" %>s %b";
const char kVirtualHostCombined[] =
    "%v %h %l %u %t \\\"%r\\\" %>s %b \\\"%{Referer}i\\\" \\\"%{User-Agent}i\\\"";

} // namespace

void CLogFormat::GetApacheFormat(bool& domainFlag, std::string& format, int32_t& separator) const
{
    // All three results are set first, so that an early return or an unknown preset leaves nothing
    // from the caller in them.
    domainFlag = false;
    format.clear();
    separator = SeparatorSpace;
    if (Format != Apache)
        return;
    switch (FormatSubType) {
    case 0:
        // The format stays empty for this preset; only the domain flag tells it from an unknown
        // one.
        domainFlag = true;
        break;
    case 1:
        format = kCombined;
        break;
    case 2:
        format = kCommon;
        break;
    case 3:
        format = kVirtualHostCombined;
        break;
    case 4:
        format = kCombined;
        domainFlag = true;
        break;
    case CustomSubType:
        format = CustomFormat;
        domainFlag = FileNameIncludesDomain;
        // Only the custom preset brings its own separator; the fixed ones keep the blank set
        // above.
        separator = FieldSeparator;
        break;
    default:
        break;
    }
}

std::string CLogFormat::GetKeyText() const
{
    switch (Format) {
    case Apache: {
        // The combined preset gives "1;1". A custom format "%h" with the domain flag on and a tab
        // as separator gives "1;5;1;1;%h"; with a blank the separator part is left out:
        // "1;5;1;%h".
        std::string text = std::to_string(Format) + ";" + std::to_string(FormatSubType);
        if (FormatSubType == CustomSubType) {
            text += FileNameIncludesDomain ? ";1" : ";0";
            if (FieldSeparator != 0)
                text += ";" + std::to_string(FieldSeparator);
            std::string custom = CustomFormat;
            // A ';' inside the format would look like the start of another part of the key, so it
            // is replaced in this copy.
            for (char& c : custom)
                if (c == ';')
                    c = '\x01';
            text += ";" + custom;
        }
        return text;
    }
    case IIS:
    case AmazonS3:
    case AmazonELB:
        // The preset number is left out, so a value left over from an Apache choice does not
        // change the key.
        return std::to_string(Format);
    default:
        // Auto, and any value the editor never produces, identify no format.
        return std::string();
    }
}

void CLogSource::Normalize()
{
    // Built from defaults and filled field by field: a member added to the class is lost here
    // unless it is copied too.
    CLogSource fresh;
    fresh.Source = Source;
    fresh.SourceEnabled = SourceEnabled;
    fresh.ServerName = TrimCopy(ServerName);
    fresh.LogFormat.Format = LogFormat.Format;
    fresh.LogFormat.FormatSubType = LogFormat.FormatSubType;
    fresh.LogFormat.FileNameIncludesDomain = LogFormat.FileNameIncludesDomain;
    fresh.LogFormat.FieldSeparator = LogFormat.FieldSeparator;
    switch (Source) {
    case LocalFile:
        fresh.FilePath = TrimCopy(FilePath);
        break;
    case FTP:
        fresh.FTPPath = TrimCopy(FTPPath);
        fresh.FTPServer = TrimCopy(FTPServer);
        fresh.FTPUserName = TrimCopy(FTPUserName);
        fresh.FTPPort = FTPPort;
        fresh.FTPPassword = FTPPassword;
        fresh.FTPPassiveMode = FTPPassiveMode;
        break;
    case HTTP:
        fresh.HTTPPath = TrimCopy(HTTPPath);
        fresh.HTTPUserName = TrimCopy(HTTPUserName);
        fresh.HTTPPassword = HTTPPassword;
        break;
    default:
        // Multiple and unknown source types keep no path, server or login, only the common fields
        // copied above.
        break;
    }
    if (LogFormat.Format == CLogFormat::Apache && LogFormat.FormatSubType == CLogFormat::CustomSubType) {
        fresh.LogFormat.CustomFormat = TrimCopy(LogFormat.CustomFormat);
    } else if (LogFormat.Format != CLogFormat::Apache) {
        // Left as it was, an unused preset number would make two otherwise equal sources compare
        // as different.
        fresh.LogFormat.FormatSubType = 0;
    }
    *this = std::move(fresh);
}

std::string CLogSource::FormatPath(const std::string& path, bool lowerCase) const
{
    switch (Source) {
    case FTP: {
        std::string server = FTPServer;
        // Only the server name is lower-cased, because case can matter in the path.
        if (lowerCase)
            MakeLowerAscii(server);
        return "ftp://" + server + (path.starts_with('/') ? "" : "/") + path;
    }
    case HTTP: {
        // The host ends at the third '/' when a ':' comes before the first one
        // (a scheme), otherwise at the first '/'.
        const size_t firstSlash = path.find('/');
        const size_t colon = path.find(':');
        const bool hasScheme = colon != std::string::npos && colon < firstSlash;
        size_t hostEnd = firstSlash;
        if (hasScheme) {
            hostEnd = std::string::npos;
            size_t pos = 0;
            // With slashes at 5, 6 and 11 the loop ends at 11, and the first 11 characters, scheme
            // included, count as the host part. With fewer than three slashes pos ends as npos,
            // and the whole text counts.
            for (int i = 0; i < 3; ++i) {
                pos = path.find('/', i == 0 ? 0 : pos + 1);
                if (pos == std::string::npos)
                    break;
            }
            hostEnd = pos;
        }
        if (hostEnd == std::string::npos)
            hostEnd = path.size();
        std::string result = path;
        if (lowerCase) {
            std::string host = result.substr(0, hostEnd);
            MakeLowerAscii(host);
            // ASCII lower-casing keeps the length, so the path behind the host stays untouched.
            result.replace(0, hostEnd, host);
        }
        // The scheme is added last, because hostEnd counts from the start of the text without it.
        if (!hasScheme)
            result = "http://" + result;
        return result;
    }
    default:
        return path;
    }
}

namespace {

// Drops the "user:password@" part of a URL's authority, so that a description
// shown on screen never carries credentials.
std::string HideUserInfo(const std::string& url)
{
    const size_t scheme = url.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    // The authority ends at the first of these characters, so an '@' later in the path or query is
    // left alone.
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = url.size();
    // The last '@' before the end counts, so a password that contains one is removed whole:
    // "u:p@q@host" becomes "host". With end at 0, end - 1 would wrap round and search the whole
    // text.
    const size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start || at >= end)
        return url;
    return url.substr(0, start) + url.substr(at + 1);
}

} // namespace

std::string CLogSource::GetDescription() const
{
    // Local sources show their masks unchanged; Multiple and unknown types have no text of their
    // own.
    if (Source != FTP && Source != HTTP)
        return Source == LocalFile ? FilePath : std::string();
    const std::string& paths = Source == FTP ? FTPPath : HTTPPath;
    std::string text;
    size_t pos = 0;
    // For "a;b" the pieces start at 0 and 2, and pos then becomes 4, past the size of 3. An empty
    // list or a trailing ';' gives one empty piece, which is skipped below.
    while (pos <= paths.size()) {
        size_t end = paths.find(';', pos);
        if (end == std::string::npos)
            end = paths.size();
        const std::string one = TrimCopy(paths.substr(pos, end - pos));
        if (!one.empty()) {
            std::string url = FormatPath(one, false);
            // An HTTP location may carry a login in its text. For FTP the login has its own
            // fields, which FormatPath does not add to the URL.
            if (Source == HTTP)
                url = HideUserInfo(url);
            if (!text.empty())
                text += "; ";
            text += url;
        }
        pos = end + 1;
    }
    return text;
}
