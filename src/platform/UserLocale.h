#pragma once

// The user's regional settings, as far as the program's texts follow them.

#include <string>

namespace brenvik::platform {

// The decimal separator of the user's settings (UTF-8); "." when they cannot be read.
std::string userDecimalSeparator();

} // namespace brenvik::platform
