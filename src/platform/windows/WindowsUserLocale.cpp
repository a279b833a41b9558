#include "platform/UserLocale.h"
#include "platform/windows/WideText.h"

// Last: its macros would otherwise rewrite the declarations above.
#include <windows.h>

namespace brenvik::platform {

std::string userDecimalSeparator() {
    // The C library's locales do not follow the user's regional settings; the system's do.
    wchar_t text[8]; // the longest separator the settings allow, and its NUL
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, text, 8);
    return length > 1 ? toUtf8(std::wstring_view(text, length - 1)) : std::string(".");
}

} // namespace brenvik::platform
