#pragma once

// The profile commands of the main window without their widgets: saving a
// profile under a new numbered file, deleting a profile with its files, the
// name of a copy, and the address of the update check.

#include <string>

class CProfile;

// Profiles are saved as <data folder>/Profiles/<n>.pfl. A new profile claims
// the smallest free n with an exclusive create, so two profiles saved at the
// same time (two windows, two programs) never take one file. A number whose
// analysis cache or report-server marker still exists (left behind by a
// deleted profile whose files could not all be deleted) is skipped, so a new
// profile never inherits another profile's cache: two profiles never share
// one cache title.
enum class SaveProfileResult { Saved, FolderFailed, FileFailed };
struct SaveProfileOutcome {
    SaveProfileResult result = SaveProfileResult::Saved;
    // The file the profile was (or was to be) saved to.
    std::string path;
};
SaveProfileOutcome SaveProfileFile(CProfile& profile);

// Saves the profile and shows the failure messages; true when saved.
bool SaveProfileWithMessages(CProfile& profile, void* owner);

// Deletes what a saved profile leaves on disk: its report-server marker, its
// analysis cache (with the files the cache keeps beside it) and its .pfl
// file. Failures are ignored. An unsaved profile deletes nothing.
void DeleteProfileFiles(const CProfile& profile);

// The name a new profile starts with.
inline constexpr char kNewProfileName[] = "New Profile";

// The domain as the profile keeps it: every "http://" removed, blanks
// trimmed at both ends, trailing '/' characters removed.
std::string NormalizeProfileDomain(const std::string& domain);

// What the profile sheet does to the values it hands back: name, index page
// and domain trimmed, the domain normalised, the main log source normalised.
void TidyEditedProfile(CProfile& profile);

// "Copy of " + name.
std::string MakeCopyProfileName(const std::string& name);

// The question before a profile is deleted, naming it: Delete the profile
// "Shop"? (a profile without a name is asked about as "the profile").
std::string DeleteProfileQuestion(const CProfile& profile);

// The address of the update check: the page, "?nvllite=" and the lower-cased
// URL-encoded "product (file)" version, then "&name=version" for every
// section of the add-ons file (a missing file reads as empty) whose name and
// "Version" value are not empty.
inline constexpr char kUpdateCheckPage[] = "https://www.norvale.example/update/check";
std::string BuildUpdateCheckUrl(const std::string& page, const std::string& productVersion,
                                const std::string& fileVersion, const std::string& addonsPath);
