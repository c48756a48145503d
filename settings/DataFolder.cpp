#include "settings/DataFolder.h"

#include "foundation/FileUtils.h"

#include <sys/stat.h>

#include <string>

std::string GetAppDataFolder(const std::string& subFolder)
{
    return GetDataFolder(kAppFolderName, subFolder);
}

std::string GetAppDataFile(const std::string& fileName)
{
    return GetDataFilePath(kAppFolderName, fileName);
}

namespace {

// The shipped folders copied on the first start, in this order.
const char* const kShippedFolders[] = {"Config", "Languages", "LogCache", "Profiles", "Template"};

// Adds the owner's write bit to a file we have just copied (the shipped data
// may be installed read-only, but the user's copies are his to change).
void MakeOwnerWritable(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
        chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

// Copies the files directly inside one shipped folder without overwriting.
// Hidden files (such as the placeholders that keep empty folders in version
// control) are not part of the shipped data.
void CopyShippedFolder(const std::string& source, const std::string& destination)
{
    if (!CreateFolderPath(destination))
        return;
    for (const FolderEntry& entry : ListFolder(source)) {
        if (entry.isFolder || entry.isLink || entry.name.starts_with('.'))
            continue;
        const std::string target = destination + "/" + entry.name;
        if (CopyFile(source + "/" + entry.name, target, true))
            MakeOwnerWritable(target);
    }
}

} // namespace

bool CopyShippedDataOnFirstStart()
{
    // Once the data folder has its Config, it was filled before: later starts
    // never copy again, also when other sub-folders were deleted.
    if (FolderExists(GetAppDataFolder("Config")))
        return false;
    if (!FileExists(GetProgramSubFolder("Template") + "Report.tpl") ||
        !FileExists(GetProgramSubFolder("Config") + "Domains.cfg"))
        return false;

    const std::string source = AddBackslash(GetProgramSubFolder(""));
    const std::string destination = AddBackslash(GetAppDataFolder(""));
    // The data folder holds the user's profiles and scrambled passwords: it
    // is private to its owner.
    if (!CreateFolderPath(destination, 0700))
        return false;

    if (FileExists(source + "Schedule.log") && !FileExists(destination + "Schedule.log")) {
        if (CopyFile(source + "Schedule.log", destination + "Schedule.log", true))
            MakeOwnerWritable(destination + "Schedule.log");
    }
    for (const char* folder : kShippedFolders)
        CopyShippedFolder(source + folder, destination + folder);
    return true;
}

COptionsPreparer::COptionsPreparer(bool prepareNow)
{
    if (prepareNow)
        PrepareDataFolder();
}

void COptionsPreparer::PrepareDataFolder()
{
    if (m_prepared)
        return;
    m_prepared = true;
    if (CopyShippedDataOnFirstStart())
        FirstStartCopied = true;
}

bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name.front() != '.' && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}
