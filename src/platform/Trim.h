#pragma once

// The one trim for texts read from files and stored values.

#include <string_view>

namespace brenvik::platform {

// `text` without the padding at either end: blanks, tabs, line ends and the other control
// characters (every byte up to the space). UTF-8 letters are all above it, so none is cut.
inline std::string_view trimmed(std::string_view text) {
    const auto isPadding = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isPadding(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isPadding(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace brenvik::platform
