#pragma once

// The fault reports a test's crashing child left in the reports folder.

#include "crash/FaultReport.h"

#include <filesystem>
#include <vector>

namespace brenvik::crash {

inline std::vector<std::filesystem::path> reportFiles() {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(reportsFolder(), error))
        found.push_back(entry.path());
    return found;
}

} // namespace brenvik::crash
