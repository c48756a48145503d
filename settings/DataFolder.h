#pragma once

// The data folder that holds configuration, profiles, languages, templates and
// caches, and its first-start copy from the program folder.

#include <string>

// Name of the application's folder inside the user's data folder.
inline constexpr char kAppFolderName[] = "Norvale Lite";

// <data folder>/<sub-folder>/ with a trailing '/'; the data folder itself when
// the name is empty. The folder need not exist.
std::string GetAppDataFolder(const std::string& subFolder);
// <data folder>/<file name>.
std::string GetAppDataFile(const std::string& fileName);

// True when a name that becomes part of a file name (a report language, a
// profile name) stays inside its folder: not empty, no '/', no '\\' and no
// leading '.'.
bool IsPlainFileName(const std::string& name);

// Copies the shipped data into a new data folder. Returns true when it ran
// (the data folder's Config did not exist and the program folder holds the
// shipped data). Files that exist are never overwritten; copies get the
// owner's write bit, and the data folder is made private to its owner.
bool CopyShippedDataOnFirstStart();

// Base of the options: prepares the data folder before anything reads a file.
class COptionsPreparer {
public:
    // Runs the first-start copy once per object; later calls do nothing.
    void PrepareDataFolder();

    // The first-start copy ran (the data folder was created).
    bool FirstStartCopied = false;

protected:
    explicit COptionsPreparer(bool prepareNow);
    ~COptionsPreparer() = default;

private:
    bool m_prepared = false;
};
