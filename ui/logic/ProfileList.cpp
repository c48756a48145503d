/*
 * Keeps the profiles of one folder as rows sorted by name and brings them in line with the disk.
 * Load rereads everything, dropping rows that were never saved; Refresh keeps those and touches
 * only files that vanished, changed or appeared. Rows own their profiles and sorting moves just
 * the pointers, so a profile's address outlasts a sort while its row number may not.
 */
#include "ui/logic/ProfileList.h"

#include "foundation/FileUtils.h"
#include "settings/Profile.h"

#include <algorithm>
#include <set>

namespace {

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes are compared as unsigned, so non-ASCII characters sort after ASCII ones whatever the sign
// of char. A name that is a prefix of another comes first: "shop" before "Shop 2".
int CompareNoCase(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(FoldAscii(a[i]));
        const unsigned char y = static_cast<unsigned char>(FoldAscii(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

CProfileList::CProfileList(COptions* options, std::string profilesFolder)
    : m_options(options), m_folder(AddSlash(profilesFolder))
{
}

CProfileList::~CProfileList() = default;

bool CProfileList::CompareProfileNames(const CProfile& a, const CProfile& b)
{
    return CompareNoCase(a.Name, b.Name) < 0;
}

void CProfileList::Sort()
{
    // Stable, so profiles with equal names do not swap rows each time the list is sorted.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const auto& a, const auto& b) { return CompareProfileNames(*a, *b); });
}

// Appends without sorting; callers sort once after their last item.
void CProfileList::LoadItem(const std::string& path)
{
    auto profile = std::make_unique<CProfile>();
    profile->Options = m_options;
    profile->Load(path);
    m_rows.push_back(std::move(profile));
}

void CProfileList::Load()
{
    m_rows.clear();
    for (const std::string& name : ListMatchingFiles(m_folder + "*.pfl"))
        LoadItem(m_folder + name);
    Sort();
}

CProfileList::RefreshResult CProfileList::Refresh()
{
    RefreshResult result;
    if (!m_refreshEnabled)
        return result;
    // File names of the rows that stay; the listing below adds only files not found here.
    std::set<std::string> known;
    // The index advances only past a row that stays, because an erase moves the next row into the
    // same place.
    for (std::size_t row = 0; row < m_rows.size();) {
        CProfile& profile = *m_rows[row];
        if (profile.Path.empty()) {
            ++row;   // never saved: nothing on disk to compare with
            continue;
        }
        if (!FileExists(profile.Path)) {
            m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
            ++result.removed;
            continue;
        }
        if (GetFileSignature(profile.Path) != profile.FileSignature) {
            // A fresh object, so no setting of the old file survives a key
            // that the new file leaves out.
            auto reloaded = std::make_unique<CProfile>();
            reloaded->Options = m_options;
            reloaded->Load(profile.Path);
            m_rows[row] = std::move(reloaded);
            ++result.reloaded;
        }
        // Read through m_rows again, since after a reload the reference above names a destroyed
        // object.
        known.insert(GetFileNameOnDisk(m_rows[row]->Path));
        ++row;
    }
    // A reloaded file may bring a new name. Sorting waits until the loop is done because the loop
    // goes by index.
    if (result.reloaded > 0)
        Sort();
    for (const std::string& name : ListMatchingFiles(m_folder + "*.pfl")) {
        if (known.count(name) == 0) {
            LoadItem(m_folder + name);
            ++result.added;
        }
    }
    if (result.added > 0)
        Sort();
    return result;
}

int CProfileList::IndexOf(const CProfile* profile) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].get() == profile)
            return static_cast<int>(i);
    return -1;
}

std::string CProfileList::NameText(int row) const
{
    return At(row).Name;
}

std::string CProfileList::LogFilesText(int row) const
{
    return At(row).GetLogSourceText();
}

int CProfileList::Add(std::unique_ptr<CProfile> profile)
{
    // Taken before the move empties the argument; the address then finds the row the sort gave the
    // profile.
    CProfile* added = profile.get();
    m_rows.push_back(std::move(profile));
    Sort();
    return IndexOf(added);
}

void CProfileList::RemoveAt(int row)
{
    // A row out of range, such as the -1 of IndexOf, is ignored.
    if (row >= 0 && row < Count())
        m_rows.erase(m_rows.begin() + row);
}

void CProfileList::Clear()
{
    m_rows.clear();
}
