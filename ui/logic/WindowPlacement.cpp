/*
 * Converts the window placement to and from named integers in a CPlacementStore. Both functions
 * use the same names, with the column index appended for widths, so a renamed value must change in
 * both. Reading replaces unusable values with defaults, while writing stores the rectangle and
 * widths unchecked.
 */
#include "ui/logic/WindowPlacement.h"

WindowPlacement ReadWindowPlacement(const CPlacementStore& store, int columnCount)
{
    WindowPlacement placement;
    placement.left = store.ReadInt("Left", kPlacementNotSet);
    placement.right = store.ReadInt("Right", kPlacementNotSet);
    placement.top = store.ReadInt("Top", kPlacementNotSet);
    placement.bottom = store.ReadInt("Bottom", kPlacementNotSet);
    // One missing side is enough; 0 and negative coordinates count as set.
    placement.useDefault = placement.left == kPlacementNotSet || placement.right == kPlacementNotSet ||
                           placement.top == kPlacementNotSet || placement.bottom == kPlacementNotSet;
    // A rectangle without area cannot be shown either.
    if (!placement.useDefault && (placement.right <= placement.left || placement.bottom <= placement.top))
        placement.useDefault = true;
    const int state = store.ReadInt("State", PlacementNormal);
    placement.state = state == PlacementMaximized ? PlacementMaximized : PlacementNormal;
    // Adds one entry per column, so a missing ColumnWidth2 becomes -1 at index 2 and later columns
    // keep their places.
    for (int i = 0; i < columnCount; ++i) {
        const int width = store.ReadInt("ColumnWidth" + std::to_string(i), -1);
        placement.columnWidths.push_back(width > 0 ? (width & 0xFFFF) : -1);
    }
    return placement;
}

void WriteWindowPlacement(CPlacementStore& store, const WindowPlacement& placement)
{
    store.WriteInt("Left", placement.left);
    store.WriteInt("Right", placement.right);
    store.WriteInt("Top", placement.top);
    store.WriteInt("Bottom", placement.bottom);
    store.WriteInt("State", placement.state == PlacementMinimized ? PlacementNormal : placement.state);
    for (std::size_t i = 0; i < placement.columnWidths.size(); ++i)
        store.WriteInt("ColumnWidth" + std::to_string(i), placement.columnWidths[i]);
}
