#pragma once

// The files of the autostart folders, one desktop entry each: finding them by desktop file id,
// reading what the session starts from them, and the edits the Run keys make to them.

#include "platform/DesktopEntry.h"
#include "platform/Registry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik::platform {

// The key this program adds to an autostart entry it hid as a disabled one.
inline constexpr std::string_view AutostartDisabledMark = "X-Brenvik-Disabled";
// The key that keeps where a user entry's symbolic link pointed, in the file that replaced the
// link when it was disabled: enabling puts the link back.
inline constexpr std::string_view AutostartLinkMark = "X-Brenvik-Link";

// The command line of an Exec value (string escapes undone). An Exec of one argument gives that
// argument as it is, so a program path reads back without quotes; several arguments give a
// command line quoted as Exec quotes, without "%%" doubling.
std::string commandFromExec(std::string_view exec);
// The Exec value (before string escaping) whose command line is `command`: each argument quoted
// on its own, field codes kept. An absolute path with blanks becomes one quoted argument when it
// names a file, or when neither its first word names a file nor a later word is an option or a
// field code; commandFromExec(execFromCommand(c)) == c for every c.
std::string execFromCommand(std::string_view command);

namespace autostart {

bool isFile(const std::filesystem::path& path);
// Desktop file ids in a folder, sorted so that enumeration is stable.
std::vector<std::string> idsIn(const std::filesystem::path& folder);
std::filesystem::path fileOf(const std::filesystem::path& folder, std::string_view id);
// The id of the file in `folder` for a value name: the exact file, else one whose name differs
// only in letter case (value names are compared that way).
std::optional<std::string> idIn(const std::filesystem::path& folder, std::string_view name);
std::optional<DesktopEntry> load(const std::filesystem::path& file);

// Whether this program hid the entry as a disabled one (and so must list it as disabled).
bool isDisabledByUs(const DesktopEntry& entry);
// The command line of an application entry with an Exec line that is not empty, whatever else
// the entry says.
std::optional<std::string> execCommandOf(const DesktopEntry& entry);
// The command line of an entry the session starts; nullopt for one it never starts.
std::optional<std::string> commandOf(const DesktopEntry& entry);
std::optional<std::string> commandOf(const std::filesystem::path& file);

// Makes `entry` start `command`: removes what hides it, makes it an application (launchers
// start nothing else), and rewrites Exec only when it does not already say `command`.
void activate(DesktopEntry& entry, std::string_view command);
// Replaces `file` with the entry's text, keeping the file's permissions. A symbolic link is
// replaced too, never written through: the file it names lies outside the autostart folder and
// belongs to something else (often an application's menu entry, which hiding would hide there).
LONG save(const std::filesystem::path& file, const DesktopEntry& entry);
// Puts a link to `target` in place of `file` in one step: a new link under a temporary name,
// renamed over the file.
LONG relink(const std::filesystem::path& file, const std::string& target);
// The link a disabled entry replaced, when the file it named would still start `command`'s
// program: enabling then puts the link back, so the entry follows that file again.
std::optional<std::string> linkToRestore(const std::filesystem::path& file,
                                         const DesktopEntry& entry);
DesktopEntry newEntry(std::string_view id, std::string_view command);
// A user file that does nothing but hide a system entry: removing it loses nothing.
bool isOnlyMask(const DesktopEntry& entry);
DesktopEntry maskEntry(bool disabled);
// Hides the entry of `file`; `disabled` marks it as one this program disabled, else any such
// mark goes (deleting is no disabling).
LONG hide(const std::filesystem::path& file, DesktopEntry entry, bool disabled);
// Takes the mark off an entry this program disabled; it stays hidden.
LONG unmark(const std::filesystem::path& file);

} // namespace autostart

} // namespace brenvik::platform
