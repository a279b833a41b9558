// The file service over POSIX and Linux calls.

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

std::optional<std::string> readWholeFile(const fs::path& path, std::size_t limit) {
    const auto file = OpenFile::open(path);
    return file ? file->readAll(limit) : std::nullopt;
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

constexpr std::string_view TemporaryLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The name a temporary sibling of `path` takes: ".<name>." and six letters, as mkstemp makes them.
std::string temporaryPattern(const fs::path& path) {
    return "." + path.filename().string() + ".";
}

bool isTemporaryOf(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
           name.substr(prefix.size()).find_first_not_of(TemporaryLetters) == std::string::npos;
}

// Gives the unnamed file `fd` a temporary name beside `path`; the name is returned.
std::optional<std::string> linkTemporary(int fd, const fs::path& path) {
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    static thread_local std::minstd_rand letters{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = (path.parent_path() / temporaryPattern(path)).string();
        for (int i = 0; i < 6; ++i)
            name += TemporaryLetters[letters() % TemporaryLetters.size()];
        if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

// Where a replacement of `path` must go: the file a symbolic link names, else `path` itself.
// Nullopt when the link cannot be read.
std::optional<fs::path> replacementTarget(const fs::path& path) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error)))
        return path;
    const auto linked = fs::read_symlink(path, error);
    if (error)
        return std::nullopt;
    return linked.is_absolute() ? linked : path.parent_path() / linked;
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
        temporary = (folder / (temporaryPattern(path) + "XXXXXX")).string();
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

void removeStaleTemporaries(const fs::path& path, std::chrono::seconds olderThan) {
    const std::string prefix = temporaryPattern(path);
    const auto folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!isTemporaryOf(it->path().filename().string(), prefix))
            continue;
        std::error_code ignored;
        const auto written = fs::last_write_time(it->path(), ignored);
        if (!ignored && now - written >= olderThan)
            fs::remove(it->path(), ignored);
    }
}

std::optional<OpenFile> replaceFile(const fs::path& path, std::string_view text, FileMode mode,
                                    std::error_code& error) {
    // A file kept elsewhere through a symbolic link (a dotfiles setup) stays a link.
    const auto target = replacementTarget(path);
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

std::optional<OpenFile> replaceFile(const fs::path& path, std::string_view text, FileMode mode) {
    std::error_code ignored;
    return replaceFile(path, text, mode, ignored);
}

bool appendToFile(const fs::path& path, std::string_view text, FileMode mode) {
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                             static_cast<mode_t>(mode.perms & fs::perms::mask)));
    return fd && writeFully(fd.get(), text) && ::fsync(fd.get()) == 0;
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

fs::path setAside(const fs::path& path, Aside how) {
    for (int number = 0; number < 1000; ++number) {
        fs::path aside = path;
        aside += number == 0 ? std::string(".bad") : ".bad." + std::to_string(number);
        const bool done = how == Aside::Move ? moveWithoutReplacing(path, aside)
                                             : copyWithoutReplacing(path, aside);
        if (done)
            return aside;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

} // namespace brenvik::platform
