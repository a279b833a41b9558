#include "memory/WashLog.h"

#include "memory/WashReport.h"
#include "platform/Files.h"
#include "platform/XdgPaths.h"

#include <fstream>

namespace brenvik {

namespace {

// A line is complete when it is a whole JSON object; a torn write leaves a fragment that is not.
bool complete(const std::string& line) {
    return line.size() >= 2 && line.front() == '{' && line.back() == '}';
}

std::vector<std::string> readAll(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (complete(line))
            lines.push_back(line);
    return lines;
}

// The log is the user's alone.
constexpr platform::FileMode LogMode{};

// Replaces the log by its newest lines, atomically.
bool compact(const std::filesystem::path& file) {
    auto lines = readAll(file);
    if (lines.size() <= WashLog::Kept)
        return true;
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(WashLog::Kept));
    std::string text;
    for (const auto& line : lines)
        text += line + '\n';
    return platform::replaceFile(file, text, LogMode).has_value();
}

bool endsInTornLine(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() <= 0)
        return false;
    in.seekg(-1, std::ios::end);
    char last = '\n';
    return in.get(last) && last != '\n';
}

} // namespace

WashLog::WashLog() : WashLog(platform::xdg::appStateDir() / "washes.jsonl") {}

WashLog::WashLog(std::filesystem::path file) : file_(std::move(file)) {}

bool WashLog::append(const WashReport& report) {
    return appendLine(washReportJson(report));
}

bool WashLog::appendLine(const std::string& jsonLine) {
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    const platform::FileLock lock(file_);
    // A torn line left by a crash is closed off first, so that the new line stands on its own.
    std::string text = jsonLine + '\n';
    if (endsInTornLine(file_))
        text.insert(text.begin(), '\n');
    if (!platform::appendToFile(file_, text, LogMode))
        return false;
    // Cut back only now and then, so that an append stays one small write.
    std::ifstream in(file_);
    std::size_t count = 0;
    std::string line;
    while (std::getline(in, line))
        ++count;
    return count <= 2 * Kept || compact(file_);
}

std::vector<std::string> WashLog::lines() const {
    auto all = readAll(file_);
    if (all.size() > Kept)
        all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(Kept));
    return all;
}

} // namespace brenvik
