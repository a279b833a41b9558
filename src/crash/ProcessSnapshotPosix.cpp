// The /proc side of the report's facts.

#include "crash/ProcessSnapshot.h"

#include <filesystem>
#include <fstream>
#include <set>

namespace brenvik::crash {

namespace {

// Returns an empty string when the file cannot be opened or is empty.
std::string firstLineOf(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

} // namespace

std::tm localParts(std::time_t seconds) {
    std::tm parts{};
    // localtime_r fills the caller's struct rather than a shared static one.
    localtime_r(&seconds, &parts);
    return parts;
}

// Uses the first PRETTY_NAME line. Surrounding double quotes are stripped only when both ends have
// one, and escapes inside are left as they are.
std::string distribution() {
    std::ifstream release("/etc/os-release");
    std::string line;
    const std::string key = "PRETTY_NAME=";
    while (std::getline(release, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return "unknown";
}

// The path runs from the first '/' to the end of the line, so mappings without a file path are
// skipped. Each path is listed once, with the "start-end" address range of its first mapping.
std::vector<std::string> moduleLines() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::set<std::string> seen;
    std::vector<std::string> lines;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash);
        if (seen.insert(path).second)
            lines.push_back(line.substr(0, line.find(' ')) + ' ' + path);
    }
    return lines;
}

// For a stat line such as "1234 (my prog) S 1 ...", the last ')' plus two gives "S", and "?" is
// used when there is none. comm can read as empty if the thread has ended.
std::vector<std::string> threadLines() {
    std::error_code error;
    std::vector<std::string> lines;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string id = task.path().filename().string();
        std::string state = firstLineOf(task.path() / "stat");
        // The state letter follows the name in parentheses, which may itself hold blanks.
        const auto close = state.rfind(')');
        state = close != std::string::npos && close + 2 < state.size() ? state.substr(close + 2, 1)
                                                                       : "?";
        lines.push_back(id + ' ' + firstLineOf(task.path() / "comm") + " (" + state + ")");
    }
    return lines;
}

// Counts only all-digit names in /proc, which are process ids. The count is 0 when /proc cannot be
// read.
std::size_t processCount() {
    std::error_code error;
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
            ++count;
    }
    return count;
}

} // namespace brenvik::crash
