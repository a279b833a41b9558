// The file service over Win32: handles opened with every sharing mode (so that a reader never
// stops a replacement), replacement by a write-through move of a flushed temporary sibling, byte
// range locks with LockFileEx, and moves and copies that never overwrite for setting aside.

#include "platform/FileNames.h"
#include "platform/Files.h"
#include "platform/windows/UniqueHandle.h"

#include <algorithm>
#include <random>

// Last: its macros would otherwise rewrite the declarations above.
#include <windows.h>

namespace brenvik::platform {

namespace fs = std::filesystem;

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

UniqueHandle openHandle(const fs::path& path, DWORD access, DWORD disposition, DWORD flags = 0) {
    return UniqueHandle(CreateFileW(path.c_str(), access, ShareAll, nullptr, disposition,
                                    flags | FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::error_code lastError() {
    const DWORD error = GetLastError();
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return std::make_error_code(std::errc::file_exists);
    default:
        return {static_cast<int>(error), std::system_category()};
    }
}

// Reads the whole file from its start without moving the handle's position.
bool readFromStart(HANDLE file, std::string& text, std::size_t limit) {
    text.clear();
    std::uint64_t used = 0;
    while (true) {
        if (text.size() - used < 65536)
            text.resize(used + 65536);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(used);
        at.OffsetHigh = static_cast<DWORD>(used >> 32);
        DWORD got = 0;
        if (!ReadFile(file, text.data() + used, static_cast<DWORD>(text.size() - used), &got,
                      &at) &&
            GetLastError() != ERROR_HANDLE_EOF) {
            text.clear();
            return false;
        }
        if (got == 0)
            break;
        used += got;
        if (used > limit) {
            text.clear();
            return false;
        }
    }
    text.resize(used);
    return true;
}

bool writeFully(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        if (!WriteFile(file, text.data(), chunk, &written, nullptr))
            return false;
        text.remove_prefix(written);
    }
    return true;
}

} // namespace

struct FileStampAccess {
    static std::optional<FileStamp> of(HANDLE file) {
        BY_HANDLE_FILE_INFORMATION identity{};
        FILE_BASIC_INFO times{};
        if (!GetFileInformationByHandle(file, &identity) ||
            !GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times))
            return std::nullopt;
        FileStamp stamp;
        stamp.device_ = identity.dwVolumeSerialNumber;
        stamp.file_ = (std::uint64_t{identity.nFileIndexHigh} << 32) | identity.nFileIndexLow;
        stamp.size_ = static_cast<std::int64_t>((std::uint64_t{identity.nFileSizeHigh} << 32) |
                                                identity.nFileSizeLow);
        // 100-nanosecond units.
        stamp.modified_ = times.LastWriteTime.QuadPart * 100;
        stamp.changed_ = times.ChangeTime.QuadPart * 100;
        return stamp;
    }
};

std::optional<FileStamp> stampOf(const fs::path& path, std::error_code& error) {
    const UniqueHandle file =
        openHandle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (!valid(file)) {
        error = lastError();
        return std::nullopt;
    }
    auto stamp = FileStampAccess::of(file.get());
    if (!stamp)
        error = lastError();
    else
        error.clear();
    return stamp;
}

struct OpenFile::Native {
    UniqueHandle file;
};

OpenFile::OpenFile(std::unique_ptr<Native> native) : native_(std::move(native)) {}
OpenFile::OpenFile(OpenFile&&) noexcept = default;
OpenFile& OpenFile::operator=(OpenFile&&) noexcept = default;
OpenFile::~OpenFile() = default;

std::optional<OpenFile> OpenFile::open(const fs::path& path) {
    UniqueHandle file = openHandle(path, GENERIC_READ, OPEN_EXISTING);
    if (!valid(file))
        return std::nullopt;
    return OpenFile(std::make_unique<Native>(Native{std::move(file)}));
}

std::optional<std::string> OpenFile::readAll(std::size_t limit) const {
    std::string text;
    if (!readFromStart(native_->file.get(), text, limit))
        return std::nullopt;
    text.shrink_to_fit();
    return text;
}

std::optional<FileStamp> OpenFile::stamp() const {
    return FileStampAccess::of(native_->file.get());
}

bool readWholeFileInto(const fs::path& path, std::string& buffer) {
    const UniqueHandle file = openHandle(path, GENERIC_READ, OPEN_EXISTING);
    if (!valid(file)) {
        buffer.clear();
        return false;
    }
    return readFromStart(file.get(), buffer, std::string::npos);
}

// A new folder inherits the access rules of its parent, which below the user's profile already
// admit the user alone.
bool makePrivateFolders(const fs::path& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const auto parent = folder.parent_path();
    if (parent != folder && !parent.empty() && !makePrivateFolders(parent))
        return false;
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool mayWriteIn(const fs::path& folder) {
    // The one sure answer is a try: access rules, read-only media and policies all take part.
    const fs::path probe = folder / (".brenvik-probe-" + std::to_string(GetCurrentProcessId()));
    const UniqueHandle file = openHandle(probe, GENERIC_WRITE, CREATE_NEW,
                                         FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY);
    return valid(file);
}

namespace {

// A new temporary sibling of `path`, open for writing and deleting (the rename needs that).
UniqueHandle createTemporary(const fs::path& path, fs::path& name) {
    static thread_local std::minstd_rand letters{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring file = temporaryPrefix(path);
        for (int i = 0; i < 6; ++i)
            file += static_cast<wchar_t>(TemporaryLetters[letters() % TemporaryLetters.size()]);
        name = path.parent_path() / file;
        UniqueHandle handle = openHandle(name, GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW);
        if (valid(handle) || GetLastError() != ERROR_FILE_EXISTS)
            return handle;
    }
    return nullptr;
}

} // namespace

std::optional<OpenFile> replaceFile(const fs::path& path, std::string_view text, FileMode mode,
                                    std::error_code& error) {
    const auto target = replacementTarget(path);
    if (!target) {
        error = std::make_error_code(std::errc::io_error);
        return std::nullopt;
    }
    const auto folder = target->parent_path();
    if (!makePrivateFolders(folder.empty() ? "." : folder)) {
        error = lastError();
        return std::nullopt;
    }
    fs::path temporary;
    UniqueHandle file = createTemporary(*target, temporary);
    if (!valid(file)) {
        error = lastError();
        return std::nullopt;
    }
    // Read-only is the one permission a file of its own carries on Windows; an existing file's
    // attributes stay when asked to.
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (const DWORD existing = GetFileAttributesW(target->c_str());
        mode.keepExisting && existing != INVALID_FILE_ATTRIBUTES)
        attributes = existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    else if ((mode.perms & fs::perms::owner_write) == fs::perms::none)
        attributes = FILE_ATTRIBUTE_READONLY;
    // The data is on disk before the name points at it, and the move itself is written through:
    // after a crash the file is the old one or the new one.
    // A file that another program holds open, even one that lets others delete it (as every
    // reader of this service does), cannot be replaced: the save fails and the old file stays.
    const bool replaced = writeFully(file.get(), text) && FlushFileBuffers(file.get()) &&
                          MoveFileExW(temporary.c_str(), target->c_str(),
                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!replaced) {
        error = lastError();
        file.reset();
        DeleteFileW(temporary.c_str());
        return std::nullopt;
    }
    if (attributes != FILE_ATTRIBUTE_NORMAL)
        SetFileAttributesW(target->c_str(), attributes);
    // The handle that wrote the file has the delete right, which would keep every ordinary
    // reader out; the caller holds the same file with read access only.
    UniqueHandle reader(ReOpenFile(file.get(), GENERIC_READ, ShareAll, 0));
    if (!valid(reader))
        reader = openHandle(*target, GENERIC_READ, OPEN_EXISTING);
    error = valid(reader) ? std::error_code() : lastError();
    file.reset();
    removeStaleTemporaries(*target, StaleTemporaryAge);
    if (!valid(reader))
        return std::nullopt;
    return OpenFile(std::make_unique<OpenFile::Native>(OpenFile::Native{std::move(reader)}));
}

bool writeNewFile(const fs::path& path, std::string_view text, FileMode mode,
                  std::error_code& error) {
    fs::path temporary;
    UniqueHandle file = createTemporary(path, temporary);
    if (!valid(file)) {
        error = lastError();
        return false;
    }
    // Named only once it is whole; a move without the replace flag never overwrites a file.
    const bool written = writeFully(file.get(), text) && FlushFileBuffers(file.get()) &&
                         MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
    error = written ? std::error_code() : lastError();
    file.reset();
    if (!written)
        DeleteFileW(temporary.c_str());
    else if ((mode.perms & fs::perms::owner_write) == fs::perms::none)
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    return written;
}

bool appendToFile(const fs::path& path, std::string_view text, FileMode) {
    // With append access alone, each write goes to the end as one piece, whoever else appends.
    const UniqueHandle file = openHandle(path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS);
    return valid(file) && writeFully(file.get(), text) && FlushFileBuffers(file.get());
}

struct FileLock::Native {
    UniqueHandle file; // closing it releases the lock
};

FileLock::FileLock(const fs::path& file) {
    if (!makePrivateFolders(file.parent_path().empty() ? "." : file.parent_path()))
        return;
    fs::path lockPath = file;
    lockPath += ".lock";
    UniqueHandle lock = openHandle(lockPath, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (!valid(lock))
        return;
    OVERLAPPED whole{};
    if (!LockFileEx(lock.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
        return;
    native_ = std::make_unique<Native>(Native{std::move(lock)});
}

FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;
FileLock::~FileLock() = default;

FileLock::operator bool() const {
    return native_ != nullptr;
}

AsideAttempt setAsideAs(const fs::path& from, const fs::path& to, bool move) {
    // Neither call replaces a file that is there already.
    if (move ? MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)
             : CopyFileW(from.c_str(), to.c_str(), TRUE))
        return AsideAttempt::Done;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? AsideAttempt::NameTaken
                                                                       : AsideAttempt::Failed;
}

} // namespace brenvik::platform
