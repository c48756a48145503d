#pragma once

// The profile list of the main window without its widget: one row per .pfl
// file of the profiles folder, each row owning its CProfile, kept sorted by
// name and in step with the files on disk. The list widget only mirrors the
// rows after each change.

#include <memory>
#include <string>
#include <vector>

class COptions;
class CProfile;

class CProfileList {
public:
    // Profiles are created with the options pointer; the folder ends in '/'.
    CProfileList(COptions* options, std::string profilesFolder);
    ~CProfileList();
    CProfileList(const CProfileList&) = delete;
    CProfileList& operator=(const CProfileList&) = delete;

    // Drops every row and loads every "*.pfl" file that is not a folder,
    // sorted by name.
    void Load();

    // What a refresh did, so the widget can rebuild only when needed.
    struct RefreshResult {
        int reloaded = 0;
        int removed = 0;
        int added = 0;
        bool Changed() const { return reloaded + removed + added > 0; }
    };
    // Reloads changed files in place, drops rows whose file vanished, adds
    // rows for new files. Does nothing and reports no change while refreshing
    // is not allowed (a modal dialog or an analysis uses a profile).
    RefreshResult Refresh();

    // Refreshing is allowed only while this is true; the window clears it
    // while a modal dialog or an analysis is open and when it closes.
    void SetRefreshEnabled(bool enabled) { m_refreshEnabled = enabled; }
    bool IsRefreshEnabled() const { return m_refreshEnabled; }

    int Count() const { return static_cast<int>(m_rows.size()); }
    CProfile& At(int row) const { return *m_rows.at(static_cast<std::size_t>(row)); }
    // Row of a profile object, -1 when it is not listed.
    int IndexOf(const CProfile* profile) const;
    // Texts of the two columns: the name and the log source text.
    std::string NameText(int row) const;
    std::string LogFilesText(int row) const;

    // Adds a profile (loaded or new) and sorts; gives its row.
    int Add(std::unique_ptr<CProfile> profile);
    // Removes and deletes the profile of the row.
    void RemoveAt(int row);
    void Clear();
    // Puts the rows back in name order (after a profile was renamed).
    void Sort();

    // Case-insensitive (ASCII) name order; true when a sorts before b.
    static bool CompareProfileNames(const CProfile& a, const CProfile& b);

    const std::string& Folder() const { return m_folder; }

private:
    void LoadItem(const std::string& path);

    COptions* m_options;
    std::string m_folder;
    std::vector<std::unique_ptr<CProfile>> m_rows;
    bool m_refreshEnabled = true;
};

// Edit, Copy, Delete and Analyze need a selected row.
inline bool IsProfileCommandEnabled(int selectedRow) { return selectedRow >= 0; }
