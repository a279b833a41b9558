// The parts of the file service that std::filesystem serves alike on every system.

#include "platform/Files.h"

#include "platform/FileNames.h"

#include <algorithm>

namespace brenvik::platform {

namespace fs = std::filesystem;

// ".settings.ini." for "settings.ini"; the dots are built as paths so the result has the native
// character type.
fs::path::string_type temporaryPrefix(const fs::path& path) {
    return fs::path(".").native() + path.filename().native() + fs::path(".").native();
}

// Exactly six characters after the prefix, each an ASCII letter or digit; negative or wide
// characters never match.
bool isTemporaryOf(const fs::path::string_type& name, const fs::path::string_type& prefix) {
    return name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
           std::all_of(
               name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](auto c) {
                   return c >= 0 && c < 128 &&
                          TemporaryLetters.find(static_cast<char>(c)) != std::string_view::npos;
               });
}

// A failed status counts as no link, so the path itself is returned. A relative link resolves
// against the link's folder: "../real/cfg" at "/home/u/cfg" gives "/home/u/../real/cfg".
std::optional<fs::path> replacementTarget(const fs::path& path) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error)))
        return path;
    const auto linked = fs::read_symlink(path, error);
    if (error)
        return std::nullopt;
    return linked.is_absolute() ? linked : path.parent_path() / linked;
}

std::optional<std::string> readWholeFile(const fs::path& path, std::size_t limit) {
    const auto file = OpenFile::open(path);
    return file ? file->readAll(limit) : std::nullopt;
}

// A bare file name searches the current folder. The scan stops at the first folder error, and
// files whose time cannot be read are kept.
void removeStaleTemporaries(const fs::path& path, std::chrono::seconds olderThan) {
    const auto prefix = temporaryPrefix(path);
    const auto folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!isTemporaryOf(it->path().filename().native(), prefix))
            continue;
        std::error_code ignored;
        const auto written = fs::last_write_time(it->path(), ignored);
        if (!ignored && now - written >= olderThan)
            fs::remove(it->path(), ignored);
    }
}

std::optional<OpenFile> replaceFile(const fs::path& path, std::string_view text, FileMode mode) {
    std::error_code ignored;
    return replaceFile(path, text, mode, ignored);
}

// Tries ".bad", then ".bad.1" through ".bad.999"; only a taken name moves on, while any other
// failure, or running out of names, returns an empty path.
fs::path setAside(const fs::path& path, Aside how) {
    for (int number = 0; number < 1000; ++number) {
        fs::path aside = path;
        aside += number == 0 ? std::string(".bad") : ".bad." + std::to_string(number);
        switch (setAsideAs(path, aside, how == Aside::Move)) {
        case AsideAttempt::Done:
            return aside;
        case AsideAttempt::NameTaken:
            continue;
        case AsideAttempt::Failed:
            return {};
        }
    }
    return {};
}

} // namespace brenvik::platform
