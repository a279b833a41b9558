/*
 * Each read refills the kept buffer; the returned view lasts only until the next read.
 */
#include "platform/linux/ProcFile.h"

#include "platform/Files.h"

namespace brenvik::platform {

std::string_view ProcFile::read() {
    readWholeFileInto(path_, buffer_);
    return buffer_;
}

} // namespace brenvik::platform
