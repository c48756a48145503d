#pragma once

// Files written so that no reader ever sees one half-made and no link planted
// where they go is followed.
//
// A staged file is written under a temporary name inside its folder and renamed
// over its final name only when everything was written. The folder is opened
// without following a link at its own name, and the temporary file is
// created exclusively inside that folder handle: a link planted at the final
// name is replaced by the rename, never written through; a link planted at the
// folder makes the creation fail. A finished file holds no descriptor until it
// is published; the folder it is published in must be the very folder it was
// written in.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// The folder of a path ("." when it names none, "/" for a file at the root)
// and its last component.
void SplitFolderAndName(const std::string& path, std::string& folder, std::string& name);

// Opens a folder for use with the *at calls; a symbolic link at its last path
// component is refused. -1 with errno on failure.
int OpenFolderNoFollow(const std::string& path);

// Makes sure a folder exists as a real folder, creating it (and its parents)
// when missing; a symbolic link in its place is refused, not followed, so
// nothing is ever created inside the link's target. Empty on success, else
// the cause ("a symbolic link stands in its place", or the system's text).
std::string EnsurePlainFolder(const std::string& path, mode_t mode);

class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile();  // discards a file that was not published
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Creates the temporary file beside path. False with Error() on failure.
    bool Create(const std::string& path);
    bool Write(const void* data, std::size_t n);
    // Flushes and closes the temporary file; false when anything written was lost.
    bool Finish();
    // Renames the finished temporary file over the final name.
    bool Publish();
    // Removes the temporary file (when still there).
    void Discard() noexcept;

    const std::string& Path() const { return m_path; }
    // The cause of the last failure, e.g. "No space left on device".
    const std::string& Error() const { return m_error; }

private:
    bool Fail(int error);
    // Opens the folder again after Finish closed it; false (errno set) when
    // it is gone or another folder stands in its place.
    bool ReopenFolder();
    std::string m_path;
    std::string m_folderPath;
    dev_t m_folderDevice = 0;
    ino_t m_folderInode = 0;
    std::string m_name;      // final name inside the folder
    std::string m_tempName;  // temporary name inside the folder
    std::string m_error;
    int m_folder = -1;
    int m_fd = -1;
    bool m_finished = false;
    bool m_published = false;
};

// Deletes the plain files (and links, which are removed, not followed) of a
// folder whose names match a mask with '*' and for which keep returns false.
// The folder itself must not be a link. False when the folder cannot be opened.
bool DeleteMatchingFilesInFolder(const std::string& folder, const std::string& mask,
                                 bool (*keep)(const std::string& name, void* context), void* context);
