/*
 * Turns a help topic into a percent-encoded file URL and passes it to a registered callback. A
 * request first resolves the topic against the Help folder, and an empty URL ends it there with
 * false. Otherwise the callback is copied under a mutex and its own result is returned, or false
 * when none is registered.
 */
#include "foundation/Help.h"

#include "foundation/FileUtils.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& OpenerLock()
{
    static std::mutex lock;
    return lock;
}

// The reference is to shared state, so callers hold OpenerLock while they read or assign through
// it.
HelpOpener& RegisteredOpener()
{
    static HelpOpener opener;
    return opener;
}

bool IsUrlPlain(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

void AppendEncoded(std::string& url, const std::string& text, bool keepSlash)
{
    static const char hex[] = "0123456789ABCDEF";
    for (char c : text) {
        if (IsUrlPlain(c) || (keepSlash && c == '/')) {
            url += c;
        } else {
            // Without the cast, a byte above 0x7F could be negative where char is signed and index
            // outside hex. Byte 0xC3 gives "%C3".
            const unsigned char byte = static_cast<unsigned char>(c);
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 15];
        }
    }
}

bool OpenHelpPage(const std::string& topic)
{
    const std::string url = GetHelpTopicUrl(topic);
    if (url.empty())
        return false;
    HelpOpener opener;
    {
        std::lock_guard<std::mutex> guard(OpenerLock());
        // The copy stays callable even if another thread replaces the registered opener meanwhile.
        opener = RegisteredOpener();
    }
    // Called outside the lock: an opener may itself ask for help.
    return opener ? opener(url) : false;
}

} // namespace

void SetHelpOpener(HelpOpener opener)
{
    std::lock_guard<std::mutex> guard(OpenerLock());
    RegisteredOpener() = std::move(opener);
}

std::string MakeHelpFileUrl(const std::string& path, const std::string& anchor)
{
    std::string url = "file://";
    // A '#' inside the path becomes "%23", so only the one added below starts the anchor.
    AppendEncoded(url, path, true);
    if (!anchor.empty()) {
        url += '#';
        AppendEncoded(url, anchor, false);
    }
    return url;
}

std::string GetHelpTopicUrl(const std::string& topic)
{
    return GetHelpTopicUrlIn(GetProgramSubFolder("Help"), topic);
}

std::string GetHelpTopicUrlIn(const std::string& helpFolder, const std::string& topic)
{
    const std::size_t hash = topic.find('#');
    // Without a '#', hash is npos and substr takes the whole topic.
    const std::string page = topic.substr(0, hash);
    const std::string anchor = hash == std::string::npos ? std::string() : topic.substr(hash + 1);
    // Only a page of the Help folder itself: no path, no hidden name.
    if (page.empty() || page.front() == '.' || page.find('/') != std::string::npos ||
        page.find('\0') != std::string::npos)
        return std::string();
    const std::string path = helpFolder + page;
    if (!FileExists(path))
        return std::string();
    return MakeHelpFileUrl(path, anchor);
}

bool ShowHelpContents()
{
    return OpenHelpPage(kHelpContentsPage);
}

bool ShowHelpTopic(const std::string& topic)
{
    return OpenHelpPage(topic);
}
