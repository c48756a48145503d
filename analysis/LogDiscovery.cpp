/*
 * Turns a text of file masks into the logs on disk that it names, explains masks that find
 * nothing, tells whether two texts name different logs, and looks for rotated files of a live log.
 * The text is split into masks first; a search then cuts a mask into a folder and a name pattern
 * and lists that folder, going below it where the mask asks for it. Logs are compared by device
 * and inode where these can be had, else by path. A set cancel flag ends a search early with what
 * it has so far, so a caller that passes one must look at it before taking the result as whole.
 */
#include "analysis/LogDiscovery.h"

#include "analysis/LogFamily.h"
#include "analysis/LogReader.h"
#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"
#include "foundation/Wildcard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <map>
#include <set>
#include <utility>

namespace {

// Splits off the text before the first separator (both parts trimmed).
std::string SplitOff(std::string& rest, char separator)
{
    // A call on a non-empty `rest` shortens it, by the separator at least, and this is what ends
    // the callers' loops. "a ; b" gives "a" and leaves "b"; "; b" gives an empty piece and leaves
    // "b".
    const std::size_t at = rest.find(separator);
    std::string piece;
    if (at == std::string::npos) {
        piece = TrimCopy(rest);
        rest.clear();
    } else {
        // The piece is copied out before `rest` is overwritten, as both are cut from the same
        // string.
        piece = TrimCopy(std::string_view(rest).substr(0, at));
        rest = TrimCopy(std::string_view(rest).substr(at + 1));
    }
    return piece;
}

// Decimal number as the system's string-to-int reads it: leading blanks, a
// sign, digits up to the first other character; clamped instead of wrapping.
int32_t ParseSourceNumber(std::string_view text)
{
    return ParseInt(text);
}

// A null flag means the search cannot be cancelled. Relaxed order is enough, as the flag guards no
// other data read here.
bool Cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Appends a folder's matching files, then those of its sub-folders, so that files higher up come
// first in `out`. `folder` must be empty or end in "/", since names are joined to it as they are.
void CollectFiles(const std::string& folder, const std::string& namePattern, const LogMask& mask,
                  bool expandZip, const std::atomic<bool>* cancel, std::vector<LogFileRef>& out)
{
    // An empty folder is listed as "./", but the paths built below stay without that prefix:
    // "a.log", not "./a.log".
    const std::vector<FolderEntry> entries = ListFolder(folder.empty() ? std::string("./") : folder);
    for (const FolderEntry& entry : entries) {
        if (Cancelled(cancel))
            return;
        if (entry.isFolder)
            continue;
        // A link that leads to a folder is no log, even if its name fits the pattern.
        if (entry.isLink && FolderExists(folder + entry.name))
            continue;
        if (!WildcardMatch(namePattern, entry.name, true))
            continue;
        const std::string path = folder + entry.name;
        if (expandZip && IsZipFile(path)) {
            // A count of 0 drops the archive, as it holds no log. A negative count, or a member
            // list that fails or comes back empty, falls through to the end of the loop, where the
            // archive itself is added with no member.
            const int32_t count = CountZipLogEntries(path);
            if (count == 0)
                continue;
            std::vector<std::string> members;
            if (count > 0 && ListZipLogEntries(path, members) && !members.empty()) {
                for (std::string& member : members)
                    out.push_back(LogFileRef{path, std::move(member), mask.source});
                continue;
            }
        }
        out.push_back(LogFileRef{path, std::string(), mask.source});
    }
    if (!mask.subFolders)
        return;
    for (const FolderEntry& entry : entries) {
        if (Cancelled(cancel))
            return;
        // Linked folders are not entered: a link to a folder further up would make the recursion
        // go round in circles.
        if (entry.isFolder && !entry.isLink)
            CollectFiles(folder + entry.name + "/", namePattern, mask, expandZip, cancel, out);
    }
}

// A folder's path as text, made absolute and without ".", ".." and "//":
// how a folder that is not there is compared.
std::string LexicalFolder(const std::string& folder)
{
    // The work is on text alone, so the folder need not exist and links are not resolved. In /srv,
    // "logs/../old/" becomes "/srv/old". If the current folder cannot be read, the path stays
    // relative.
    std::filesystem::path path(folder.empty() ? std::string(".") : folder);
    if (path.is_relative()) {
        std::error_code error;
        const std::filesystem::path here = std::filesystem::current_path(error);
        if (!error)
            path = here / path;
    }
    std::string text = path.lexically_normal().string();
    // Normalizing keeps a slash at the end, so "/a/" and "/a" would differ without this; the
    // root's only slash stays.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Whether two spellings name one folder: by the folder itself where both
// are there, else by their text.
bool SameFolder(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    const bool hasA = ::stat(a.empty() ? "." : a.c_str(), &sa) == 0 && S_ISDIR(sa.st_mode);
    const bool hasB = ::stat(b.empty() ? "." : b.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
    if (hasA && hasB)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // One is a folder and the other is not, so they cannot be the same, however alike the texts
    // are.
    if (hasA != hasB)
        return false;
    return LexicalFolder(a) == LexicalFolder(b);
}

// The logs a text finds now, by identity and source, with a path of each.
std::map<std::string, std::string> FoundLogs(std::string_view text)
{
    // The source number is part of the key, so one file named under two sources makes two entries,
    // and moving it to another source shows as a change. Archives are not expanded and stand as
    // one log. Of several paths to one file, the first is kept.
    std::map<std::string, std::string> found;
    for (const LogMask& mask : SplitLogPathText(text))
        for (const LogFileRef& file : FindMaskFiles(mask, false))
            found.emplace(LogIdentityKey(file.path, std::string()) + '\x04' + std::to_string(file.source),
                          file.path);
    return found;
}

// Goes by the masks' wording, not by a search, so it also answers for a file that is no longer
// there.
bool TextNamesPath(std::string_view text, const std::string& path)
{
    for (const LogMask& mask : SplitLogPathText(text))
        if (MaskNamesPath(mask, path))
            return true;
    return false;
}

} // namespace

std::vector<LogMask> SplitLogPathText(std::string_view text)
{
    std::vector<LogMask> masks;
    std::string rest = TrimCopy(text);
    while (!rest.empty()) {
        std::string source = SplitOff(rest, '\x01');
        int32_t number = 0;
        const std::size_t mark = source.find('\x02');
        if (mark != std::string::npos) {
            number = ParseSourceNumber(std::string_view(source).substr(mark + 1));
            source = TrimCopy(std::string_view(source).substr(0, mark));
        }
        while (!source.empty()) {
            std::string mask = SplitOff(source, ';');
            // Only this mask is skipped, up to the next ';'; the rest of the source still counts.
            if (!mask.empty() && mask[0] == '#')
                continue;
            bool subFolders = false;
            if (!mask.empty() && mask[0] == '@') {
                subFolders = true;
                mask = TrimCopy(std::string_view(mask).substr(1));
            }
            // "logs//a.log" and "logs/./a.log" are one log under one name.
            masks.push_back(LogMask{TidyPathSeparators(mask), subFolders, number});
        }
    }
    return masks;
}

std::vector<LogFileRef> FindMaskFiles(const LogMask& mask, bool expandZip, const std::atomic<bool>* cancel)
{
    std::vector<LogFileRef> files;
    if (mask.mask.empty())
        return files;
    const std::string folder = GetFileFolder(mask.mask);
    const std::string pattern = GetFileName(mask.mask);
    if (pattern.empty())
        return files;
    CollectFiles(folder, pattern, mask, expandZip, cancel, files);
    return files;
}

// The \x02 in front keeps a device and inode key apart from a plain path, and \x01 parts off the
// member: device 8, inode 42 and member "a.log" give \x02, "8:42", \x01, "a.log". The path is used
// when the file's identity cannot be read.
std::string LogIdentityKey(const std::string& path, const std::string& member)
{
    FileIdentity identity;
    std::string key;
    if (GetFileIdentity(path, identity))
        key = '\x02' + std::to_string(identity.device) + ':' + std::to_string(identity.inode);
    else
        key = path;
    key += '\x01';
    key += member;
    return key;
}

std::string WhyMaskFoundNothing(const LogMask& mask)
{
    // Masks match file names only: a wildcard in a folder's name is taken
    // as it stands.
    const std::string folder = GetFileFolder(mask.mask);
    // Asked first, and only when no folder bears the name literally, as "*" and "?" are legal in
    // folder names.
    if (folder.find_first_of("*?") != std::string::npos && !FolderExists(folder))
        return "no such folder; wildcards work in file names only, not in folder names";
    const std::string name = GetFileName(mask.mask);
    if (name.find_first_of("*?") == std::string::npos) {
        if (FolderExists(mask.mask))
            return "a folder, not a file";
        if (!FileExists(mask.mask))
            return "no such file or folder";
        return "matches no file";
    }
    if (!folder.empty() && !FolderExists(folder))
        return "no such file or folder";
    return "matches no file";
}

// Gives a reason for each non-empty mask without testing whether it finds files, so it is meant
// for a text that found none. A blank line parts the heading from the reasons.
std::string DescribeNoLogFiles(std::string_view text, const std::vector<std::string>& notDownloaded)
{
    std::string message = "There are no log files to analyze";
    std::string lines;
    for (const LogMask& mask : SplitLogPathText(text))
        if (!mask.mask.empty())
            lines += "\n" + mask.mask + ": " + WhyMaskFoundNothing(mask) + ".";
    for (const std::string& location : notDownloaded)
        lines += "\n" + location + ": not downloaded; this version does not download logs.";
    if (!lines.empty())
        message += "\n" + lines;
    return message;
}

std::string MaskFoundNothingWarning(const LogMask& mask)
{
    return "No log file found for " + mask.mask + ": " + WhyMaskFoundNothing(mask);
}

// The path's file need not exist: the name is matched as text, and the folders are compared by
// SameFolder, which also copes with missing ones.
bool MaskNamesPath(const LogMask& mask, const std::string& path)
{
    const std::string pattern = GetFileName(mask.mask);
    if (mask.mask.empty() || pattern.empty() || !WildcardMatch(pattern, GetFileName(path), true))
        return false;
    const std::string folder = GetFileFolder(mask.mask);
    std::string at = GetFileFolder(path);
    if (SameFolder(folder, at))
        return true;
    if (!mask.subFolders)
        return false;
    // Any folder above the path's, up to the root.
    std::string lexical = LexicalFolder(at);
    // For a file in /var/log/app this tries /var/log, /var and then "/", whose single character
    // ends the loop.
    while (lexical.size() > 1) {
        const std::size_t slash = lexical.rfind('/');
        lexical = slash == 0 || slash == std::string::npos ? std::string("/") : lexical.substr(0, slash);
        if (SameFolder(folder, lexical + "/"))
            return true;
    }
    return false;
}

// Both texts are searched on the disk as it is now, so the result shows what the wording changes,
// not what came or went between two runs.
LogPathChange CompareLogPathTexts(std::string_view before, std::string_view now,
                                  const std::vector<std::string>& gonePaths)
{
    LogPathChange change;
    const std::map<std::string, std::string> was = FoundLogs(before);
    const std::map<std::string, std::string> is = FoundLogs(now);
    for (const auto& [key, path] : was)
        if (!is.count(key))
            change.unnamed.push_back(path);
    // The map is ordered by identity key, so the paths must be sorted to come out in a steady
    // order.
    std::sort(change.unnamed.begin(), change.unnamed.end());
    // With nothing dropped, the new set holds all of the old one, so a different size means that
    // logs were added.
    change.changed = !change.unnamed.empty() || was.size() != is.size();
    // Files no longer on disk are in neither map; for them it counts whether just one of the texts
    // names them.
    for (const std::string& path : gonePaths)
        if (!change.changed && TextNamesPath(before, path) != TextNamesPath(now, path))
            change.changed = true;
    return change;
}

std::vector<LogFileRef> DiscoverLogFiles(std::string_view text, bool expandZip, const std::atomic<bool>* cancel)
{
    std::vector<LogFileRef> all;
    std::set<std::string> seen;
    for (const LogMask& mask : SplitLogPathText(text)) {
        if (Cancelled(cancel))
            break;
        // The key leaves out the source, so a log found by several masks is listed once, with the
        // source number of the first. The order of the masks in the text therefore matters.
        for (LogFileRef& file : FindMaskFiles(mask, expandZip, cancel))
            if (seen.insert(LogIdentityKey(file.path, file.member)).second)
                all.push_back(std::move(file));
    }
    return all;
}

namespace {

// The folders listed while rotations are looked for, by path: a mask's live
// logs share their folder, which is listed once for all of them.
using FolderListings = std::map<std::string, std::vector<FolderEntry>>;

std::vector<LogFileRef> RotationsOfOne(const LogMask& mask, const std::atomic<bool>* cancel,
                                       FolderListings& listings);

} // namespace

std::vector<LogFileRef> FindRotationsOf(const LogMask& mask, const std::atomic<bool>* cancel)
{
    const std::string name = GetFileName(mask.mask);
    if (mask.subFolders || name.empty())
        return {};
    FolderListings listings;
    if (name.find_first_of("*?") == std::string::npos)
        return RotationsOfOne(mask, cancel, listings);
    // A mask with a wildcard follows each live log it finds through the
    // rotations it does not find itself (`extension .log`: access.1.log
    // under access.log*).
    const std::vector<LogFileRef> files = FindMaskFiles(mask, false, cancel);
    // Starts with the mask's own files, so a rotation it already finds is not reported again, nor
    // one reached from two live logs.
    std::set<std::string> found;
    for (const LogFileRef& file : files)
        found.insert(file.path);
    std::vector<LogFileRef> rotations;
    for (const LogFileRef& file : files) {
        const std::string fileName = GetFileName(file.path);
        // Only a file whose name is its own stem is followed as a live log; others the mask finds
        // may be rotations themselves.
        if (Cancelled(cancel) || LogStemOf(fileName) != fileName)
            continue;
        for (LogFileRef& rotation : RotationsOfOne(LogMask{file.path, false, mask.source}, cancel, listings))
            if (found.insert(rotation.path).second)
                rotations.push_back(std::move(rotation));
    }
    std::sort(rotations.begin(), rotations.end(),
              [](const LogFileRef& a, const LogFileRef& b) { return a.path < b.path; });
    return rotations;
}

namespace {

// Here `mask.mask` is the path of one live log, without wildcards. Rotations are looked for beside
// it and in the folders one level below.
std::vector<LogFileRef> RotationsOfOne(const LogMask& mask, const std::atomic<bool>* cancel,
                                       FolderListings& listings)
{
    // Hands out references into the map. They stay valid while further folders are added, which
    // the loop below relies on: it walks `entries` while listing sub-folders. A container that
    // moves its elements would break it.
    const auto listing = [&](const std::string& path) -> const std::vector<FolderEntry>& {
        auto at = listings.find(path);
        if (at == listings.end())
            at = listings.emplace(path, ListFolder(path)).first;
        return at->second;
    };
    std::vector<LogFileRef> rotations;
    const std::string name = GetFileName(mask.mask);
    const std::string folder = GetFileFolder(mask.mask);
    const std::string listed = folder.empty() ? std::string("./") : folder;
    const auto collect = [&](const std::string& where, const std::vector<FolderEntry>& entries) {
        for (const FolderEntry& entry : entries) {
            if (Cancelled(cancel))
                return;
            if (entry.isFolder || !IsRotationOf(entry.name, name))
                continue;
            const std::string path = where + entry.name;
            // Links to folders and ZIP archives are left out, even if their names look like
            // rotations.
            if (FolderExists(path) || IsZipFile(path))
                continue;
            rotations.push_back(LogFileRef{path, std::string(), mask.source});
        }
    };
    const std::vector<FolderEntry>& entries = listing(listed);
    collect(folder, entries);
    for (const FolderEntry& entry : entries) {
        if (Cancelled(cancel))
            break;
        // Linked folders are skipped, so rotations are taken only from folders that really lie
        // here.
        if (!entry.isFolder || entry.isLink)
            continue;
        const std::string below = folder + entry.name + "/";
        // A folder that holds a log of this name is another server's.
        if (FileExists(below + name))
            continue;
        collect(below, listing(below));
    }
    std::sort(rotations.begin(), rotations.end(),
              [](const LogFileRef& a, const LogFileRef& b) { return a.path < b.path; });
    return rotations;
}

} // namespace
