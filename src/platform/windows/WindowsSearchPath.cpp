/*
 * Finds executables. isExecutableFile accepts an existing file that is not a folder and that
 * GetBinaryTypeW recognises. findExecutable checks a name holding a separator or drive colon as it
 * stands. Any other name goes to SearchPathW with ".exe" as the default extension, trying a second
 * time with a larger buffer when the first was too small.
 */
#include "platform/SearchPath.h"

#include <string>
#include <windows.h>

namespace brenvik::platform {

bool isExecutableFile(const std::filesystem::path& file) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    // Missing paths and folders are turned away before GetBinaryTypeW is asked.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    DWORD kind = 0;
    // Only whether the call succeeds matters; the kind of binary it reports is not used.
    return GetBinaryTypeW(file.c_str(), &kind) != 0;
}

std::filesystem::path findExecutable(std::string_view name) {
    if (name.empty())
        return {};
    // Built from a u8string so the bytes are read as UTF-8 rather than in the local code page.
    const std::filesystem::path wanted(std::u8string(name.begin(), name.end()));
    // A name like "bin\\tool" or "C:tool.exe" already names a location, so it is checked directly
    // and never searched for.
    if (name.find_first_of("/\\:") != std::string_view::npos)
        return isExecutableFile(wanted) ? wanted : std::filesystem::path();
    // The system's own search: the program's folder, the system folders, then PATH.
    std::wstring found(MAX_PATH, L'\0');
    // A buffer that is too small makes SearchPathW answer the size it needs, NUL included. A
    // 300-character result first answers 301, the buffer grows to 301, and the second call answers
    // 300.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = SearchPathW(nullptr, wanted.c_str(), L".exe",
                                         static_cast<DWORD>(found.size()), found.data(), nullptr);
        if (length == 0)
            return {};
        // On success the answer is the length without the NUL, which is always smaller than the
        // buffer.
        if (length < found.size()) {
            found.resize(length);
            return isExecutableFile(found) ? std::filesystem::path(found) : std::filesystem::path();
        }
        found.resize(length);
    }
    // Reached only when the result still did not fit on the second pass, for example because it
    // changed between the calls.
    return {};
}

} // namespace brenvik::platform
