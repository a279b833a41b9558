#include "platform/Shell.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsServices.h"

#include <memory>

// Last, and <windows.h> first: its macros would otherwise rewrite the declarations above,
// and the other system headers need its types.
// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>
// clang-format on

namespace brenvik::platform {

namespace {

class WindowsShell : public Shell {
public:
    bool execute(std::string_view verb, const std::string& file, const std::string& parameters,
                 const std::filesystem::path& directory) override {
        const std::wstring wideVerb = toWide(verb);
        const std::wstring wideFile = toWide(file);
        const std::wstring wideParameters = toWide(parameters);
        const std::wstring wideDirectory = directory.native();
        const HINSTANCE result =
            ShellExecuteW(nullptr, wideVerb.c_str(), wideFile.c_str(),
                          wideParameters.empty() ? nullptr : wideParameters.c_str(),
                          wideDirectory.empty() ? nullptr : wideDirectory.c_str(), SW_SHOWNORMAL);
        // Values above 32 mean success; the rest are error codes.
        return reinterpret_cast<INT_PTR>(result) > 32;
    }

    std::filesystem::path findProgram(std::string_view name) override {
        const std::wstring wide = toWide(name);
        wchar_t found[MAX_PATH];
        const DWORD length = SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH, found, nullptr);
        if (length == 0 || length >= MAX_PATH)
            return {};
        return std::filesystem::path(std::wstring(found, length));
    }

    // The MIME database names the type's extension; the extension's association names the
    // program that opens it.
    bool hasHandlerFor(std::string_view mimeType) override {
        const std::wstring key = L"MIME\\Database\\Content Type\\" + toWide(mimeType);
        wchar_t extension[MAX_PATH];
        DWORD size = sizeof extension;
        if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"Extension", RRF_RT_REG_SZ, nullptr,
                         extension, &size) != ERROR_SUCCESS)
            return false;
        wchar_t program[MAX_PATH];
        DWORD length = MAX_PATH;
        return SUCCEEDED(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_EXECUTABLE, extension, nullptr,
                                           program, &length));
    }
};

} // namespace

std::unique_ptr<Shell> makeWindowsShell() {
    return std::make_unique<WindowsShell>();
}

} // namespace brenvik::platform
