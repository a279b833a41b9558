#include "support/SmallDisk.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace brenvik::test {

namespace {

constexpr const char* Filler = ".filler";

rlimit savedLimit{};

} // namespace

SmallDisk::SmallDisk(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    if (::mount("brenvik-test", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0) {
        mounted_ = true;
        return;
    }
    const std::string reason = std::strerror(errno);
    // The file-size limit stands in: writes fail with EFBIG instead of ENOSPC, the same to the
    // program. SIGXFSZ would end the test instead.
    if (::getrlimit(RLIMIT_FSIZE, &savedLimit) != 0)
        unavailable_ = "cannot mount a small file system here (" + reason + ")";
}

SmallDisk::~SmallDisk() {
    writable();
    free();
    if (mounted_)
        ::umount2(folder_.c_str(), MNT_DETACH);
}

void SmallDisk::fill() {
    if (!mounted_) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = savedLimit;
        none.rlim_cur = 0;
        limited_ = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
        return;
    }
    const int fd =
        ::open((folder_ / Filler).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    static const char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    // The last partial block too, byte by byte.
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
}

void SmallDisk::free() {
    if (limited_) {
        ::setrlimit(RLIMIT_FSIZE, &savedLimit);
        limited_ = false;
    }
    if (mounted_)
        ::unlink((folder_ / Filler).c_str());
}

// A read-only bind of the folder over itself: remounting the file system itself would fail while
// the program holds a file of it open for writing, as it may.
void SmallDisk::readOnly() {
    if (!mounted_ || readOnly_ ||
        ::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return;
    readOnly_ = true;
    ::mount(nullptr, folder_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr);
}

void SmallDisk::writable() {
    if (readOnly_ && ::umount2(folder_.c_str(), MNT_DETACH) == 0)
        readOnly_ = false;
}

} // namespace brenvik::test
