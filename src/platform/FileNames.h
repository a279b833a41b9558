#pragma once

// What the file service's system sides share: the names of temporary siblings and damaged copies,
// and where a replacement goes. Internal to src/platform.

#include <filesystem>
#include <optional>
#include <string_view>

namespace brenvik::platform {

// The letters of a temporary sibling's last six characters, as mkstemp makes them.
inline constexpr std::string_view TemporaryLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The start of a temporary sibling's name: ".<name>.", then six of TemporaryLetters.
std::filesystem::path::string_type temporaryPrefix(const std::filesystem::path& path);

// Whether the file name `name` is a temporary sibling of the file whose prefix is `prefix`.
bool isTemporaryOf(const std::filesystem::path::string_type& name,
                   const std::filesystem::path::string_type& prefix);

// Where a replacement of `path` must go: the file a symbolic link names, else `path` itself.
// Nullopt when the link cannot be read.
std::optional<std::filesystem::path> replacementTarget(const std::filesystem::path& path);

// How one attempt to set a file aside under a name ended.
enum class AsideAttempt { Done, NameTaken, Failed };

// Moves or copies `from` to `to` without ever replacing a file at `to`; each system's own.
AsideAttempt setAsideAs(const std::filesystem::path& from, const std::filesystem::path& to,
                        bool move);

} // namespace brenvik::platform
