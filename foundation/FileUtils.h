#pragma once

// Paths, the program and data folders, file tests, sizes, times and change
// signatures, and folder creation, copying and emptying.
//
// '/' is the only separator of file-system paths; the helpers named after the
// backslash act on '/'. None of these functions keeps state or throws for a
// missing file or folder.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------- path parts

// The path up to and including its last '/'; empty when it has none.
std::string GetFileFolder(std::string_view path);
// The part after the last '/'; the whole path when it has none.
std::string GetFileName(std::string_view path);
// From the last '.' to the end, dot included; empty without a '.'. The search
// does not stop at separators: "/a.b/c" gives ".b/c".
std::string GetFileExt(std::string_view path);
// The name part cut before its first '.': "/x.y/a.tar.gz" gives "a".
std::string GetFileTitle(std::string_view path);

// The path with '/' appended unless it is empty or already ends in '/'.
std::string AddBackslash(std::string_view path);
// The path with one trailing '/' removed (only one).
std::string RemoveBackslash(std::string_view path);
// The same for URL paths.
std::string AddSlash(std::string_view path);
std::string RemoveSlash(std::string_view path);

// The path spelled without empty or "." parts inside it: "a//b" and
// "a/./b" give "a/b". Both name the same file; a leading "./" and ".."
// parts are kept (a ".." after a link leads elsewhere than the text says).
std::string TidyPathSeparators(std::string_view path);

// True for the extensions .zip, .gz and .bz2 (any letter case).
bool IsCompressedLogFile(std::string_view path);
// True for .zip (any letter case).
bool IsZipFile(std::string_view path);

// ---------------------------------------------------------------- program and data folders

// The program folder: the executable's folder when it holds Template/Report.tpl
// and Config/Domains.cfg, else <executable folder>/../share/norvale-lite/.
// Followed by the sub-folder name and '/' when the name is not empty; always
// ends in '/'.
std::string GetProgramSubFolder(std::string_view subFolder);
// The program folder followed by the file name.
std::string GetProgramFilePath(std::string_view fileName);
// The program folder that belongs to an executable folder (ending in '/').
std::string ResolveProgramFolder(std::string_view exeFolder);

// The per-user base folder of application data: $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share (the account's home folder when HOME
// is not set). Read on every call. False when no home folder is known.
bool GetCommonAppDataFolder(std::string& folder);

// <base>/<application folder>/ and, when the sub-folder is not empty,
// <sub-folder>/. Without a base folder (no home folder at all) the program
// folder takes its place. Nothing is created here; the data folder itself is
// created by its first user with mode 0700 (see CreateFolderPath).
std::string GetDataFolder(std::string_view appFolder, std::string_view subFolder);
// <base>/<application folder>/<file name>.
std::string GetDataFilePath(std::string_view appFolder, std::string_view fileName);

// ---------------------------------------------------------------- file tests, sizes, times

// Each removes one trailing '/' first and follows a symbolic link named by the
// path itself.
bool FileExists(std::string_view path);
// The whole content of a file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& content);
bool FolderExists(std::string_view path);
// Size in bytes; -1 when missing or a folder.
int64_t GetFileSize64(std::string_view path);
// Last-write time as Windows file time (100-ns ticks since 1601-01-01 UTC), for
// the stored formats that keep it; 0 when missing or a folder.
int64_t GetFileWriteTime64(std::string_view path);
// Last-write time in seconds since 1970 (64-bit); 0 when missing or a folder.
int64_t GetFileModTime(std::string_view path);
// "<size> <last-write seconds since 1970>"; empty when missing or a folder.
// Two signatures are compared as exact texts to notice changed files.
std::string GetFileSignature(std::string_view path);
// Which file a path names, whatever it is called: its device and inode
// (after symbolic links). Two paths of one file (a link, "./", "//", a hard
// link) give the same identity. False when missing or a folder.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
bool GetFileIdentity(std::string_view path, FileIdentity& identity);
// The file's name part as stored on disk (names are exact here, so the name
// given); empty when missing or a folder.
std::string GetFileNameOnDisk(std::string_view path);

// ---------------------------------------------------------------- folder operations

// Creates the folder and every missing parent with the given mode (before the
// umask); true when the folder exists afterwards. The root and the empty path
// count as existing. The data folder is created with mode 0700.
bool CreateFolderPath(std::string_view path, mode_t mode = 0777);

// The names of a folder's entries other than "." and "..", sorted bytewise.
// isFolder is set for real folders only; isLink for symbolic links (whose
// targets are never entered). Empty when the folder cannot be listed.
struct FolderEntry {
    std::string name;
    bool isFolder = false;
    bool isLink = false;
};
std::vector<FolderEntry> ListFolder(std::string_view folder);

// Names (without folder) of the files that match a mask path such as
// "/dir/*.pfl": the folder part is listed, folders and links to folders are
// skipped, and the whole path is matched by WildcardMatch without letter case.
// Sorted bytewise.
std::vector<std::string> ListMatchingFiles(std::string_view maskPath);

// Deletes the files that ListMatchingFiles gives; failures are not reported.
void DeleteMatchingFiles(std::string_view maskPath);

// Deletes every file of the folder and, with withSubFolders, empties and removes
// its sub-folders; the folder itself stays. A symbolic link inside is removed as
// a link: nothing is deleted through it. Failures are not reported.
void DeleteFolderContents(std::string_view folder, bool withSubFolders);

// Copies one regular file (its permission bits, owner-writable, and its
// last-write time). With failIfExists an existing destination is kept and the
// result is false; otherwise it is replaced by rename, so a symbolic link at
// the destination is replaced, never written through.
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);

// Copies the files of a folder into another, creating the destination when it
// is missing (false when that fails, and false when the source cannot be
// listed); with withSubFolders sub-folders are copied the same way, a failure
// there making the result false. A file that cannot be copied does not change
// the result. Symbolic links in the source are skipped, never followed.
bool CopyFolder(std::string_view from, std::string_view to, bool withSubFolders, bool failIfExists);
