#include "platform/SpecialFolders.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsServices.h"

#include <cstdlib>
#include <memory>

// Last, and <windows.h> first: its macros would otherwise rewrite the declarations above,
// and the other system headers need its types.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

namespace brenvik::platform {

namespace {

std::string folderPath(int csidl) {
    wchar_t path[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return toUtf8(path);
}

// A path from a call that fills a buffer of `size` characters and answers the length it wrote,
// or the size it needs (its NUL counted) when the buffer is too small.
template <typename Fill> std::string filledPath(Fill fill) {
    std::wstring path(MAX_PATH, L'\0');
    UINT length = fill(path.data(), static_cast<UINT>(path.size()));
    if (length >= path.size()) {
        path.resize(length);
        length = fill(path.data(), static_cast<UINT>(path.size()));
    }
    if (length == 0 || length >= path.size())
        return {};
    path.resize(length);
    return toUtf8(path);
}

class WindowsSpecialFolders : public SpecialFolders {
public:
    std::string shellFolder(ShellFolder folder) override {
        return folderPath(static_cast<int>(folder));
    }

    std::string programFilesDirectory() override { return folderPath(CSIDL_PROGRAM_FILES); }

    std::string systemDirectory() override {
        return filledPath(
            [](wchar_t* buffer, UINT size) { return GetSystemDirectoryW(buffer, size); });
    }

    std::string windowsDirectory() override {
        return filledPath(
            [](wchar_t* buffer, UINT size) { return GetWindowsDirectoryW(buffer, size); });
    }

    // After TMP and TEMP, the system's own search goes to the user's profile, then the Windows
    // folder.
    std::string defaultTempDirectory() override {
        if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile && *profile)
            return toUtf8(profile);
        return windowsDirectory();
    }

    std::string longPathName(const std::string& path) override {
        const std::wstring wide = toWide(path);
        return filledPath([&](wchar_t* buffer, UINT size) {
            return static_cast<UINT>(GetLongPathNameW(wide.c_str(), buffer, size));
        });
    }
};

} // namespace

std::unique_ptr<SpecialFolders> makeWindowsSpecialFolders() {
    return std::make_unique<WindowsSpecialFolders>();
}

} // namespace brenvik::platform
