#pragma once

// The icon the shell associates with a file, kept as an .ico file in the program's cache folder,
// so that callers get an image file path as on every other system.

#include <string>

namespace brenvik::platform {

// The cached icon file of `file` (made on first use); empty when the file or its icon is missing
// or the icon cannot be stored.
std::string associatedIconFile(const std::string& file);

} // namespace brenvik::platform
