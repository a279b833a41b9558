#pragma once

// The columns a terminal gives a text, so that brenvikctl's tables line up whatever the names
// hold: each system knows its own characters' widths.

#include <cstddef>
#include <string_view>

namespace brenvik::platform {

// The columns `text` (UTF-8) takes on a terminal: none for combining marks and invisible format
// characters, two for East Asian wide and fullwidth characters, one for the rest. A byte that is
// not UTF-8 shows as one replacement character.
std::size_t displayWidth(std::string_view text);

} // namespace brenvik::platform
