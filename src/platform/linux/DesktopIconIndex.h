#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace brenvik::platform {

// Executables and the icons of the desktop entries that start them.
class DesktopIconIndex {
public:
    explicit DesktopIconIndex(const std::vector<std::filesystem::path>& applicationDirs);
    // By full path first, then by the bare name an entry starts through the search path.
    std::string iconFor(const std::string& executable) const;

private:
    void addEntry(const std::filesystem::path& file);
    std::map<std::string, std::string, std::less<>> icons_;
};

} // namespace brenvik::platform
