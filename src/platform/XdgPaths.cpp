#include "platform/XdgPaths.h"

#include <cstdlib>
#include <string>

namespace brenvik::platform::xdg {

namespace {

// Relative values are invalid by the base-directory rules and are ignored; absolute is the
// system's own sense of it, a drive's path on Windows.
std::filesystem::path fromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr)
        return {};
    std::filesystem::path path(value);
    return path.is_absolute() ? path : std::filesystem::path();
}

std::filesystem::path orHome(const char* name, const char* relative) {
    auto path = fromEnv(name);
    return path.empty() ? home() / relative : path;
}

// The system's own list separator, as in PATH: on Windows a drive's path holds a colon. Windows
// names the home folder USERPROFILE; HOME is set there only by Unix-like shells.
#ifdef _WIN32
constexpr char ListSeparator = ';';
constexpr const char* SystemHome = "USERPROFILE";
#else
constexpr char ListSeparator = ':';
constexpr const char* SystemHome = "HOME";
#endif

std::vector<std::filesystem::path> list(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    std::string text = (value != nullptr && value[0] != '\0') ? value : fallback;
    std::vector<std::filesystem::path> paths;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = text.find(ListSeparator, at);
        const std::filesystem::path part =
            text.substr(at, end == std::string::npos ? end : end - at);
        if (part.is_absolute())
            paths.push_back(part);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return paths;
}

} // namespace

std::filesystem::path home() {
    auto path = fromEnv("HOME");
    if (path.empty())
        path = fromEnv(SystemHome);
    return path.empty() ? std::filesystem::path("/") : path;
}

std::filesystem::path configHome() {
    return orHome("XDG_CONFIG_HOME", ".config");
}
std::filesystem::path dataHome() {
    return orHome("XDG_DATA_HOME", ".local/share");
}
std::filesystem::path stateHome() {
    return orHome("XDG_STATE_HOME", ".local/state");
}
std::filesystem::path cacheHome() {
    return orHome("XDG_CACHE_HOME", ".cache");
}
std::vector<std::filesystem::path> configDirs() {
    return list("XDG_CONFIG_DIRS", "/etc/xdg");
}
std::vector<std::filesystem::path> dataDirs() {
    return list("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}

std::filesystem::path appConfigDir() {
    return configHome() / "brenvik";
}
std::filesystem::path appDataDir() {
    return dataHome() / "brenvik";
}
std::filesystem::path appStateDir() {
    return stateHome() / "brenvik";
}

} // namespace brenvik::platform::xdg
