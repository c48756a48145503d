#pragma once

// Where the main window stands between runs: the normal rectangle, the show
// state and the widths of the list columns, kept as integers under the
// "MainWindow" group of the per-user settings. The store is an interface so
// that the rules are tested without a settings file.

#include <string>
#include <vector>

class CPlacementStore {
public:
    virtual ~CPlacementStore() = default;
    virtual int ReadInt(const std::string& name, int defaultValue) const = 0;
    virtual void WriteInt(const std::string& name, int value) = 0;
};

enum PlacementState : int {
    PlacementNormal = 1,
    PlacementMinimized = 2,
    PlacementMaximized = 3,
};

struct WindowPlacement {
    // No stored rectangle: centre a default-sized window on the screen.
    bool useDefault = true;
    int left = 0, top = 0, right = 0, bottom = 0;
    int state = PlacementNormal;
    // -1 keeps a column's default width.
    std::vector<int> columnWidths;
};

inline constexpr int kPlacementNotSet = -1000000;
inline constexpr int kDefaultWindowWidth = 770;
inline constexpr int kDefaultWindowHeight = 550;

// Reads the placement; any missing side gives the default placement, a state
// other than normal or maximised is shown normally, and only widths above 0
// are taken.
WindowPlacement ReadWindowPlacement(const CPlacementStore& store, int columnCount);
// Writes the normal rectangle, the state (minimised is stored as normal) and
// every column width.
void WriteWindowPlacement(CPlacementStore& store, const WindowPlacement& placement);
