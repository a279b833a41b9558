#pragma once

// The file service every stored file goes through (hives, the startup store, the wash log, the
// autostart entries): whole-file reads, replacements that readers see either whole or not at
// all, appends, an advisory lock between running copies, and setting a damaged file aside.
// Paths are std::filesystem paths and texts are bytes (UTF-8 where they are text), so that each
// operating system implements it in its own terms; src/platform/linux holds the POSIX one.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace brenvik::platform {

// What a file is at a moment: which file (a replacement is another one) and its size and times.
// Two equal stamps mean that nobody replaced or changed the file in between, as long as the
// file is held open (an OpenFile): only then can its identity not pass to a new file.
class FileStamp {
public:
    bool operator==(const FileStamp&) const = default;

private:
    friend struct FileStampAccess;
    std::uint64_t device_ = 0;
    std::uint64_t file_ = 0;
    std::int64_t size_ = 0;
    std::int64_t modified_ = 0; // nanoseconds
    std::int64_t changed_ = 0;  // nanoseconds
};

// The stamp of the file at `path` (a symbolic link followed); nullopt with `error` set when there
// is none (std::errc::no_such_file_or_directory when the file is missing).
std::optional<FileStamp> stampOf(const std::filesystem::path& path, std::error_code& error);

// A file held open for reading. Holding it keeps its stamp meaningful (see FileStamp).
class OpenFile {
public:
    // Nullopt when the file cannot be opened.
    static std::optional<OpenFile> open(const std::filesystem::path& path);

    OpenFile(OpenFile&&) noexcept;
    OpenFile& operator=(OpenFile&&) noexcept;
    ~OpenFile();

    // The whole file from its start; nullopt on a read error or when it holds more than `limit`.
    std::optional<std::string> readAll(std::size_t limit) const;
    std::optional<FileStamp> stamp() const;

    struct Native; // the operating system's handle
    // Made by open() and replaceFile().
    explicit OpenFile(std::unique_ptr<Native> native);

private:
    std::unique_ptr<Native> native_;
};

// Reads the whole file at `path`; nullopt when it cannot be opened or read, or is over `limit`.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::size_t limit);

// Reads `path` whole into `buffer`, reusing its capacity, so that a periodic reader allocates
// nothing once warmed up; false (and `buffer` empty) when it cannot be read.
bool readWholeFileInto(const std::filesystem::path& path, std::string& buffer);

// Creates the missing folders of `folder` for the user alone (the base-directory rule for
// folders an application makes). False when one cannot be made.
bool makePrivateFolders(const std::filesystem::path& folder);

// Whether this process may make files in `folder`.
bool mayWriteIn(const std::filesystem::path& folder);

// The permissions a replaced or appended file gets.
struct FileMode {
    std::filesystem::perms perms =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    // A file that exists keeps its own permissions; `perms` are only a new file's.
    bool keepExisting = false;
    // A symbolic link at the path is replaced by the file instead of followed, for a file whose
    // link names something that is not ours to change.
    bool replaceLinks = false;
};

// Replaces the file at `path` with `text`. A symbolic link (a dotfiles setup) is followed unless
// `mode.replaceLinks` says otherwise, so the link stays a link and the file it names is replaced
// (it may not exist yet; missing folders of it are made as by makePrivateFolders). The new text is
// written to a temporary file in the same folder, flushed to disk, renamed over the target and
// the folder flushed: after a crash the file is either the old one or the new one. On failure
// the old file is untouched, no temporary file is left and `error` says why. On success returns
// the new file, held open, and removes temporary siblings that saves killed mid-way left behind
// (older than StaleTemporaryAge, so a save in progress keeps its own).
std::optional<OpenFile> replaceFile(const std::filesystem::path& path, std::string_view text,
                                    FileMode mode, std::error_code& error);
std::optional<OpenFile> replaceFile(const std::filesystem::path& path, std::string_view text,
                                    FileMode mode);

inline constexpr std::chrono::seconds StaleTemporaryAge{30};

// Removes the temporary siblings of `path` that replaceFile leaves when killed, once they are at
// least `olderThan` old. A caller that holds the lock serialising every save of `path` may pass
// zero.
void removeStaleTemporaries(const std::filesystem::path& path, std::chrono::seconds olderThan);

// Writes `text` as a new file at `path`, whole or not at all, flushed to disk; never over a file
// that is there (false with std::errc::file_exists in `error` then).
bool writeNewFile(const std::filesystem::path& path, std::string_view text, FileMode mode,
                  std::error_code& error);

// Appends `text` to the file at `path` (made with `mode` when missing) and flushes it to disk.
// Appends of several processes never mix within one call's text. On failure the file is cut
// back to what it held, so that no part of `text` stays.
bool appendToFile(const std::filesystem::path& path, std::string_view text, FileMode mode);

// An exclusive advisory lock on "<file>.lock", held while the object lives, that serialises the
// read-modify-write of `file` between processes. The lock file's folder is made when missing;
// false when the lock cannot be had (the caller decides whether to go on unlocked).
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file);
    FileLock(FileLock&&) noexcept;
    FileLock& operator=(FileLock&&) noexcept;
    ~FileLock();

    explicit operator bool() const;

    struct Native;

private:
    std::unique_ptr<Native> native_; // releasing it releases the lock
};

// How a damaged file is set aside: moved away (the file is gone and starts again empty), or
// copied (the file stays for readers that do not hold the file's lock).
enum class Aside { Move, Copy };

// Sets the damaged file at `path` aside as "<file>.bad", or ".bad.1", ".bad.2"... when those
// exist; an earlier one is never overwritten. Returns where it went, empty when it could not.
std::filesystem::path setAside(const std::filesystem::path& path, Aside how);

} // namespace brenvik::platform
