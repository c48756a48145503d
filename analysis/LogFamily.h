#pragma once

// A log's family: one log followed through logrotate's naming, whatever its
// options. A rotation keeps the live log's name and adds to it a number
// (access.log.1), or puts the number before the name's extension
// (`extension .log`: access.1.log), or a date in any `dateformat`
// (access.log-20261201, access.log.2026-12-01, access.log_2026-12-01,
// access.log-20261201-06, access-20261201.log), each maybe packed (.gz,
// .bz2, .zip); `olddir` moves the rotations into another folder (a folder
// below the live log's: logs/old/access.log.1 of logs/access.log). Two
// servers' logs stay two families: other names (web1.log, web2.log,
// site-1.log), or other folders each holding a live log of that name.

#include <cstdint>
#include <string>
#include <string_view>

// A file name without what a rotation adds: one packing suffix and one
// rotation mark (a number or a date, after the name or before its
// extension). Unchanged for a name that holds neither; never empty.
std::string LogStemOf(std::string_view fileName);

// Whether `fileName` is a rotation of the log named `liveName`: another
// name of the same stem (access.log.1, access.2.log.gz, access.log-20261201
// of access.log; not access.log.bak, a copy, nor access.log itself).
bool IsRotationOf(std::string_view fileName, std::string_view liveName);

// The number a numbered rotation gives a file name: 2 for access.log.2.gz
// and access.2.log.gz; 0 for the live log and for a date.
int64_t RotationNumberOf(std::string_view fileName);

// The family of a log by its entry name: its folder and its file name's
// stem (LogStemOf). For a ZIP member (entry name: archive, 0x01, member) the
// archive's folder and the member's stem. A retired entry's name (name,
// 0x03, number) is taken without its mark. A rotation in a folder that
// holds no log of its stem, whose parent folder holds that log, is of the
// parent's log (olddir): the folder alone cannot tell, the files beside it
// do.
std::string LogFamilyOf(const std::string& entryName);

// Whether a log of family `family` is named after the log of family
// `other` in its folder: its name is that log's, a separator and more
// (access.log.part, access.log.bak, access.log~ of access.log). Such a file
// is a part or a copy of that log put beside it.
bool IsNamedAfter(std::string_view family, std::string_view other);

// Whether two entries are logs of two servers: families of one stem in
// other folders, each holding its live log (web1/access.log.2.gz and
// web2/access.log.1.gz while web1/access.log and web2/access.log are there).
// Such logs may begin alike (a balancer's checks) without one continuing
// the other.
bool OfTwoServers(const std::string& entryName, const std::string& otherEntryName);
