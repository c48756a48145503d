#pragma once

// Turns the path text of a profile's logs into log files and ZIP members.
//
// The text holds sources separated by the byte 0x01; a source may end with
// the byte 0x02 and the decimal number of the listed log source whose format
// applies. A source is a list of file masks separated by ';'. Sources and masks
// are trimmed; a mask that starts with '#' is skipped; one that starts with '@'
// also searches every sub-folder (symbolic links to folders are not followed).
// The last part of a mask may hold '*' and '?'. Names are matched with their
// letter case, as the file system tells them apart: a.log and A.LOG are two
// logs, and a mask naming one must not read the other too.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LogMask {
    std::string mask;
    bool subFolders = false;
    int32_t source = 0;  // number of the listed source; 0 when none was given

    bool operator==(const LogMask&) const = default;
};

struct LogFileRef {
    std::string path;
    std::string member;  // ZIP member; empty for a whole file
    int32_t source = 0;

    bool operator==(const LogFileRef&) const = default;
};

// The masks of the text in order (empty masks included: they match nothing).
std::vector<LogMask> SplitLogPathText(std::string_view text);

// The files of one mask, sorted by name; with expandZip every ZIP archive is
// replaced by its file members (an archive without members gives nothing, an
// unreadable one stays a whole file, whose opening then reports the error).
std::vector<LogFileRef> FindMaskFiles(const LogMask& mask, bool expandZip,
                                      const std::atomic<bool>* cancel = nullptr);

// What makes a log one log, whatever its path is called: the file's device
// and inode (after links), and for a ZIP member the member's name. A path
// that names no file is known by its text.
std::string LogIdentityKey(const std::string& path, const std::string& member);

// Why a mask found no log, in the user's words: "no such file or folder",
// "a folder, not a file" or "matches no file".
std::string WhyMaskFoundNothing(const LogMask& mask);

// "There are no log files to analyze", followed by each mask of the text
// and why it found nothing, then each location that was not downloaded, one
// a line.
std::string DescribeNoLogFiles(std::string_view text, const std::vector<std::string>& notDownloaded);

// The warning of a mask of a text that found logs with its other masks,
// while this one found none: the mask and why.
std::string MaskFoundNothingWarning(const LogMask& mask);

// Whether a mask names a log's path: the path's name fits the mask's name,
// and its folder is the mask's (or, for a mask that searches sub-folders,
// one below it), however either is spelled ("..", ".", "//", a link to the
// folder). Used for logs that are gone, which no search finds any more.
bool MaskNamesPath(const LogMask& mask, const std::string& path);

// How a new path text stands to the one an analysis was built with.
struct LogPathChange {
    // Another set of logs: a log that one text finds now and the other does
    // not, or a counted log that is gone that one names and the other not.
    bool changed = false;
    // The files found now that only the text before names (sorted).
    std::vector<std::string> unnamed;
};

// Compares two path texts by the logs they name, not by how they spell
// them: the files each finds now (a file is known by its identity and the
// source it is read for) and `gonePaths`, the paths of counted logs that no
// search finds, by their masks.
LogPathChange CompareLogPathTexts(std::string_view before, std::string_view now,
                                  const std::vector<std::string>& gonePaths);

// Every log of the text: masks in order, the files of a mask sorted, a log
// that an earlier mask already found (under any name) left out.
std::vector<LogFileRef> DiscoverLogFiles(std::string_view text, bool expandZip,
                                         const std::atomic<bool>* cancel = nullptr);

// The rotations of the one log a mask names (a mask without a wildcard, not
// searching sub-folders): the files beside it, and in a folder just below
// its own that holds no log of its name (logrotate's olddir), whose names
// are its name followed through logrotate's naming (IsRotationOf:
// access.log.1, access.log.2.gz, access.1.log, access.log-20261201). ZIP
// archives are left out. For a mask with a wildcard, those of each live log
// it finds that it does not find itself. Sorted by path; empty for a mask
// searching sub-folders. The caller reads only those that continue a log
// some run counted.
std::vector<LogFileRef> FindRotationsOf(const LogMask& mask, const std::atomic<bool>* cancel = nullptr);
