#pragma once

// An opener for tests: records what would have been opened and opens
// nothing, so that no test starts the desktop's browser.

#include "platform/DocumentOpener.h"

#include <string>
#include <vector>

namespace nvltest {

struct RecordingOpener : CDocumentOpener {
    OpenResult Open(const std::string& target) override
    {
        opened.push_back(target);
        return OpenResult::Ok;
    }
    OpenResult OpenWith(const std::string&, const std::string& target) override
    {
        opened.push_back(target);
        return OpenResult::Ok;
    }
    std::vector<std::string> opened;
};

} // namespace nvltest
