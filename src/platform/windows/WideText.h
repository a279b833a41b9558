#pragma once

// The system's wide-character (UTF-16) texts and the program's UTF-8 texts, converted at the
// boundary: every Win32 call of the platform layer is a W function.

#include <filesystem>
#include <string>
#include <string_view>

namespace brenvik::platform {

std::wstring toWide(std::string_view text);
std::string toUtf8(std::wstring_view text);
// A path as UTF-8, whatever the code page of the process.
std::string pathToUtf8(const std::filesystem::path& path);

} // namespace brenvik::platform
