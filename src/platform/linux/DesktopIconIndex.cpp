/*
 * Builds a map from executables to icon names by walking every desktop entry under the given
 * application folders, then answers lookups by full path or by bare program name. Each entry that
 * has an Icon and is not Hidden registers its TryExec program and the program of its Exec line
 * under up to three keys: the bare name when it has no slash, the resolved real path, and the path
 * as written when it is absolute. Because try_emplace never overwrites, the first entry seen for a
 * key keeps it. iconFor tries the exact string, then the part after the last slash.
 */
#include "platform/linux/DesktopIconIndex.h"

#include "platform/DesktopEntry.h"
#include "platform/Files.h"
#include "platform/SearchPath.h"
#include "platform/Trim.h"

namespace brenvik::platform {

namespace {

// The program an Exec line starts: its first word, past an `env VAR=value`.
std::string programOfExec(std::string_view exec) {
    const auto words = splitExec(exec);
    if (!words)
        return {};
    std::size_t index = 0;
    // Example: "env LANG=C foo --x" skips env and LANG=C and gives foo; an Exec made only of env
    // and assignments gives an empty string, which addEntry skips.
    if (index < words->size() && ((*words)[index] == "env" || (*words)[index] == "/usr/bin/env")) {
        ++index;
        while (index < words->size() && (*words)[index].find('=') != std::string::npos)
            ++index;
    }
    return index < words->size() ? (*words)[index] : std::string();
}

// The executable a program name runs, with its links resolved; empty when none.
std::filesystem::path resolveProgram(const std::string& program) {
    const std::filesystem::path found = findExecutable(program);
    if (found.empty())
        return {};
    std::error_code error;
    // Resolving links lets a launcher named by a link in a bin folder and a process's real
    // executable path meet at the same key; on error this yields an empty path, which addEntry
    // skips.
    return std::filesystem::weakly_canonical(found, error);
}

} // namespace

DesktopIconIndex::DesktopIconIndex(const std::vector<std::filesystem::path>& applicationDirs) {
    for (const auto& dir : applicationDirs) {
        std::error_code error;
        std::filesystem::recursive_directory_iterator it(
            dir, std::filesystem::directory_options::skip_permission_denied, error);
        // Permission-denied subfolders are skipped; any other error ends the walk of this folder
        // only, and the next folder is still read.
        for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->path().extension() == ".desktop")
                addEntry(it->path());
    }
}

void DesktopIconIndex::addEntry(const std::filesystem::path& file) {
    const auto text = readWholeFile(file, DesktopEntry::MaxFileSize);
    if (!text)
        return;
    const DesktopEntry entry = DesktopEntry::parse(*text);
    const auto value = [&](std::string_view key) {
        return std::string(trimmed(entry.string(DesktopEntry::MainGroup, key).value_or("")));
    };
    const std::string icon = value("Icon");
    if (icon.empty() || entry.boolean(DesktopEntry::MainGroup, "Hidden") == true)
        return;
    const std::string exec = value("Exec");
    const std::string tryExec = value("TryExec");
    // Folders earlier in the list take precedence, so the first entry for a program wins.
    for (const std::string& program : {tryExec, programOfExec(exec)}) {
        if (program.empty())
            continue;
        if (program.find('/') == std::string::npos)
            icons_.try_emplace(program, icon);
        const std::filesystem::path resolved = resolveProgram(program);
        if (!resolved.empty())
            icons_.try_emplace(resolved.string(), icon);
        if (program.front() == '/')
            icons_.try_emplace(program, icon);
    }
}

std::string DesktopIconIndex::iconFor(const std::string& executable) const {
    if (const auto found = icons_.find(executable); found != icons_.end())
        return found->second;
    const auto slash = executable.rfind('/');
    if (slash == std::string::npos)
        return {};
    // The base-name fallback matches only keys stored for slash-free program names, since resolved
    // and absolute keys always contain a slash.
    const auto found = icons_.find(std::string_view(executable).substr(slash + 1));
    return found != icons_.end() ? found->second : std::string();
}

} // namespace brenvik::platform
