// The file service over POSIX and Linux calls.

#include "platform/FileNames.h"
#include "platform/Files.h"
#include "platform/linux/PosixFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>

namespace brenvik::platform {

namespace fs = std::filesystem;

bool readFromStart(int fd, std::string& text, std::size_t limit) {
    text.clear();
    if (text.capacity() < 4096)
        text.reserve(4096);
    std::size_t used = 0;
    while (true) {
        text.resize(text.capacity());
        const std::size_t room = text.size() - used;
        // One byte past the limit is enough to know that the file is over it.
        const std::size_t wanted = limit - used < room ? limit - used + 1 : room;
        const ssize_t got = ::pread(fd, text.data() + used, wanted, static_cast<off_t>(used));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || static_cast<std::size_t>(got) > limit - used) {
            text.clear();
            return false;
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
        if (used == text.size())
            text.reserve(text.size() * 2);
    }
    text.resize(used);
    return true;
}

bool writeFully(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

struct FileStampAccess {
    static FileStamp of(const struct stat& info) {
        const auto nanoseconds = [](const timespec& time) {
            return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
        };
        FileStamp stamp;
        stamp.device_ = info.st_dev;
        stamp.file_ = info.st_ino;
        stamp.size_ = info.st_size;
        stamp.modified_ = nanoseconds(info.st_mtim);
        stamp.changed_ = nanoseconds(info.st_ctim);
        return stamp;
    }
};

std::optional<FileStamp> stampOf(const fs::path& path, std::error_code& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error.assign(errno, std::generic_category());
        return std::nullopt;
    }
    error.clear();
    return FileStampAccess::of(info);
}

struct OpenFile::Native {
    UniqueFd fd;
};

OpenFile::OpenFile(std::unique_ptr<Native> native) : native_(std::move(native)) {}
OpenFile::OpenFile(OpenFile&&) noexcept = default;
OpenFile& OpenFile::operator=(OpenFile&&) noexcept = default;
OpenFile::~OpenFile() = default;

std::optional<OpenFile> OpenFile::open(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    return OpenFile(std::make_unique<Native>(Native{std::move(fd)}));
}

std::optional<std::string> OpenFile::readAll(std::size_t limit) const {
    std::string text;
    if (!readFromStart(native_->fd.get(), text, limit))
        return std::nullopt;
    text.shrink_to_fit();
    return text;
}

std::optional<FileStamp> OpenFile::stamp() const {
    struct stat info {};
    if (::fstat(native_->fd.get(), &info) != 0)
        return std::nullopt;
    return FileStampAccess::of(info);
}

bool readWholeFileInto(const fs::path& path, std::string& buffer) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        buffer.clear();
        return false;
    }
    return readFromStart(fd.get(), buffer, std::string::npos);
}

bool makePrivateFolders(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const auto parent = folder.parent_path();
    if (parent != folder && !parent.empty() && !makePrivateFolders(parent))
        return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool mayWriteIn(const fs::path& folder) {
    return ::access(folder.c_str(), W_OK) == 0;
}

namespace {

// Gives the unnamed file `fd` a temporary name beside `path`; the name is returned.
std::optional<std::string> linkTemporary(int fd, const fs::path& path) {
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    static thread_local std::minstd_rand letters{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = (path.parent_path() / temporaryPrefix(path)).string();
        for (int i = 0; i < 6; ++i)
            name += TemporaryLetters[letters() % TemporaryLetters.size()];
        if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

mode_t modeFor(const fs::path& target, FileMode mode) {
    struct stat info {};
    if (mode.keepExisting && ::stat(target.c_str(), &info) == 0)
        return info.st_mode & 07777;
    return static_cast<mode_t>(mode.perms & fs::perms::mask);
}

// Writes `text` to a new file beside `path` and renames it over `path`; see replaceFile.
std::optional<UniqueFd> replaceTarget(const fs::path& path, std::string_view text, mode_t mode) {
    const auto folder = path.parent_path();
    const std::string folderName = folder.empty() ? "." : folder.string();
    // An unnamed file leaves nothing behind when the process dies while writing it; only where the
    // file system has none does the temporary file carry a name from the start.
    UniqueFd fd(::open(folderName.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    std::string temporary;
    if (!fd) {
        temporary = (folder / (temporaryPrefix(path) + "XXXXXX")).string();
        fd.reset(::mkostemp(temporary.data(), O_CLOEXEC));
        if (!fd)
            return std::nullopt;
    }
    bool written =
        ::fchmod(fd.get(), mode) == 0 && writeFully(fd.get(), text) && ::fsync(fd.get()) == 0;
    if (written && temporary.empty()) {
        // Linking cannot replace a file, so the finished file gets a name for the moment until
        // the rename; a save killed right there leaves it for removeStaleTemporaries.
        const auto named = linkTemporary(fd.get(), path);
        written = named.has_value();
        if (named)
            temporary = *named;
    }
    written = written && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        const int error = errno;
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        errno = error;
        return std::nullopt;
    }
    // The rename is only durable once the folder is flushed too. The new file is in place
    // already, so a folder that cannot be flushed is not a failed save.
    const UniqueFd dir(::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
    removeStaleTemporaries(path, StaleTemporaryAge);
    return fd;
}

} // namespace

std::optional<OpenFile> replaceFile(const fs::path& path, std::string_view text, FileMode mode,
                                    std::error_code& error) {
    // A file kept elsewhere through a symbolic link (a dotfiles setup) stays a link.
    const auto target = mode.replaceLinks ? std::optional(path) : replacementTarget(path);
    if (!target) {
        error = std::make_error_code(std::errc::io_error);
        return std::nullopt;
    }
    const auto folder = target->parent_path();
    auto fd = makePrivateFolders(folder.empty() ? "." : folder)
                  ? replaceTarget(*target, text, modeFor(*target, mode))
                  : std::nullopt;
    if (!fd) {
        error.assign(errno, std::generic_category());
        return std::nullopt;
    }
    error.clear();
    return OpenFile(std::make_unique<OpenFile::Native>(OpenFile::Native{std::move(*fd)}));
}

bool writeNewFile(const fs::path& path, std::string_view text, FileMode mode,
                  std::error_code& error) {
    const auto folder = path.parent_path();
    const mode_t bits = static_cast<mode_t>(mode.perms & fs::perms::mask);
    // Named only once it is whole; linking refuses to replace, so no earlier file is overwritten.
    UniqueFd fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, bits));
    std::string temporary;
    if (!fd) {
        temporary = (folder / (temporaryPrefix(path) + "XXXXXX")).string();
        fd.reset(::mkostemp(temporary.data(), O_CLOEXEC));
    }
    const std::string source =
        temporary.empty() ? "/proc/self/fd/" + std::to_string(fd.get()) : temporary;
    const bool written = fd && ::fchmod(fd.get(), bits) == 0 && writeFully(fd.get(), text) &&
                         ::fsync(fd.get()) == 0 &&
                         ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(),
                                  temporary.empty() ? AT_SYMLINK_FOLLOW : 0) == 0;
    error.assign(written ? 0 : errno, std::generic_category());
    if (!temporary.empty() && fd)
        ::unlink(temporary.c_str());
    return written;
}

bool appendToFile(const fs::path& path, std::string_view text, FileMode mode) {
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                             static_cast<mode_t>(mode.perms & fs::perms::mask)));
    if (!fd)
        return false;
    const off_t size = ::lseek(fd.get(), 0, SEEK_END);
    if (writeFully(fd.get(), text) && ::fsync(fd.get()) == 0)
        return true;
    // A text the disk took only part of is taken back, so that the file holds no fragment.
    if (size >= 0) [[maybe_unused]]
        const int undone = ::ftruncate(fd.get(), size);
    return false;
}

struct FileLock::Native {
    UniqueFd fd; // closing it releases the lock
};

FileLock::FileLock(const fs::path& file) {
    if (!makePrivateFolders(file.parent_path().empty() ? "." : file.parent_path()))
        return;
    UniqueFd fd(::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    while (fd && ::flock(fd.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            fd.reset();
    if (fd)
        native_ = std::make_unique<Native>(Native{std::move(fd)});
}

FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;
FileLock::~FileLock() = default;

FileLock::operator bool() const {
    return native_ != nullptr;
}

namespace {

// Moves `from` to `to` unless `to` exists; EEXIST when it does.
bool moveWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that rename: a hard link cannot replace either.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

bool copyWithoutReplacing(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (fs::copy_file(from, to, fs::copy_options::none, error))
        return true;
    errno = fs::exists(fs::symlink_status(to, error)) ? EEXIST : EIO;
    return false;
}

} // namespace

AsideAttempt setAsideAs(const fs::path& from, const fs::path& to, bool move) {
    if (move ? moveWithoutReplacing(from, to) : copyWithoutReplacing(from, to))
        return AsideAttempt::Done;
    return errno == EEXIST ? AsideAttempt::NameTaken : AsideAttempt::Failed;
}

} // namespace brenvik::platform
