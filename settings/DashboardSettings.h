#pragma once

#include <string>
#include <vector>

// Which report tables the dashboard shows: the global choice of the options
// and the own choice of a report destination have this shape.
class CDashboardSettings {
public:
    bool ShowDashboard = true;
    // Report table ids (GUID texts) in the order of the dashboard.
    std::vector<std::string> TableIds;

    bool operator==(const CDashboardSettings&) const = default;
};
