#include "platform/UserLocale.h"

#include <langinfo.h>
#include <locale.h>

namespace brenvik::platform {

std::string userDecimalSeparator() {
    // The user's locale from the environment, whatever the process's own C locale is.
    const locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return ".";
    std::string text = nl_langinfo_l(RADIXCHAR, locale);
    freelocale(locale);
    return text.empty() ? std::string(".") : text;
}

} // namespace brenvik::platform
