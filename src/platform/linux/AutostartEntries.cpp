/*
 * Reads and edits the desktop entries of the autostart folders. load parses a file, and commandOf
 * decides whether the session would start it by testing the hide keys, the session's desktops,
 * TryExec, Type and Exec in turn. Edits change a parsed DesktopEntry and end in save, which writes
 * only changed text. activate clears what hides an entry and sets Exec. When disabling, hide also
 * sets this program's mark and records the target of a replaced symbolic link, which linkToRestore
 * and relink put back. commandFromExec and execFromCommand convert between Exec values and command
 * lines.
 */
#include "platform/linux/AutostartEntries.h"

#include "platform/AsciiCase.h"
#include "platform/Files.h"
#include "platform/SearchPath.h"
#include "platform/Trim.h"

#include <algorithm>
#include <cstdlib>

namespace brenvik::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view Suffix = ".desktop";
constexpr std::string_view Group = DesktopEntry::MainGroup;
constexpr std::string_view DisabledMark = AutostartDisabledMark;
constexpr std::string_view LinkMark = AutostartLinkMark;
// A rewritten entry keeps its permissions; a new one gets the usual ones (rw-r--r--). A symbolic
// link is replaced, never written through (see save).
constexpr FileMode EntryMode{fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read,
                             true, true};

// Values are trimmed but matched with letter case. A value such as "yes" counts as neither true
// nor false, so Hidden=yes hides nothing and an enabled key of "yes" disables nothing.
bool isTrue(std::string_view raw) {
    const auto value = trimmed(raw);
    return value == "true" || value == "1";
}
bool isFalse(std::string_view raw) {
    const auto value = trimmed(raw);
    return value == "false" || value == "0";
}

std::string joinCommand(const std::vector<std::string>& arguments) {
    std::string command;
    for (const auto& argument : arguments) {
        if (!command.empty())
            command += ' ';
        command += quoteExecArgument(argument);
    }
    return command;
}

bool isHidden(const DesktopEntry& entry) {
    const auto hidden = entry.raw(Group, "Hidden");
    return hidden && isTrue(*hidden);
}

bool isActive(const DesktopEntry& entry) {
    const auto enabled = entry.raw(Group, "X-GNOME-Autostart-enabled");
    return !isHidden(entry) && !(enabled && isFalse(*enabled));
}

// Empty items are skipped and items are not trimmed: "GNOME;;KDE;" gives GNOME and KDE, and an
// empty text gives nothing. The step at = end + 1 goes past the end and stops the loop.
std::vector<std::string> listItems(std::string_view raw, char separator) {
    std::vector<std::string> items;
    std::size_t at = 0;
    while (at <= raw.size()) {
        const std::size_t end = std::min(raw.find(separator, at), raw.size());
        if (end > at)
            items.emplace_back(raw.substr(at, end - at));
        at = end + 1;
    }
    return items;
}

// OnlyShowIn and NotShowIn against the session's desktops ($XDG_CURRENT_DESKTOP, a colon list),
// as the session's own start condition reads them: without the variable no OnlyShowIn matches.
bool shownInThisDesktop(const DesktopEntry& entry) {
    // An unset variable is read as an empty list, so any OnlyShowIn hides the entry and NotShowIn
    // never does.
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    const auto desktops = listItems(current != nullptr ? current : "", ':');
    // An absent key gives nullopt and imposes nothing, but a present, empty OnlyShowIn gives an
    // empty list that no desktop matches.
    const auto names = [&](std::string_view key) {
        const auto value = entry.string(Group, key);
        return value ? std::optional(listItems(*value, ';')) : std::nullopt;
    };
    const auto matches = [&](const std::vector<std::string>& listed) {
        return std::any_of(desktops.begin(), desktops.end(), [&](const std::string& desktop) {
            return std::find(listed.begin(), listed.end(), desktop) != listed.end();
        });
    };
    const auto only = names("OnlyShowIn");
    const auto excluded = names("NotShowIn");
    // With XDG_CURRENT_DESKTOP=ubuntu:GNOME, OnlyShowIn=GNOME; shows the entry and
    // NotShowIn=GNOME; hides it; names are compared exactly.
    return (!only || matches(*only)) && (!excluded || !matches(*excluded));
}

// What the symbolic link `file` holds, as written; none when it is no link.
std::optional<std::string> linkOf(const fs::path& file) {
    // symlink_status does not follow the link. An error there or from read_symlink gives nullopt,
    // and relative targets are returned as written.
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(file, error)))
        return std::nullopt;
    const fs::path target = fs::read_symlink(file, error);
    return error ? std::nullopt : std::optional(target.string());
}

} // namespace

namespace autostart {

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

std::vector<std::string> idsIn(const fs::path& folder) {
    std::vector<std::string> ids;
    std::error_code error;
    // The first error ends the scan, so a missing folder gives no ids. The length test skips a
    // file named only ".desktop".
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string file = it->path().filename().string();
        if (file.size() > Suffix.size() && file.ends_with(Suffix) && isFile(it->path()))
            ids.push_back(file.substr(0, file.size() - Suffix.size()));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

fs::path fileOf(const fs::path& folder, std::string_view id) {
    return folder / (std::string(id) + std::string(Suffix));
}

// When several files differ only in case, the first id in sorted order wins. For "Foo", with
// FOO.desktop and foo.desktop but no Foo.desktop, the result is "FOO".
std::optional<std::string> idIn(const fs::path& folder, std::string_view name) {
    if (isFile(fileOf(folder, name)))
        return std::string(name);
    const std::string wanted = upperAscii(name);
    for (auto& id : idsIn(folder))
        if (upperAscii(id) == wanted)
            return id;
    return std::nullopt;
}

std::optional<DesktopEntry> load(const fs::path& file) {
    const auto text = readWholeFile(file, DesktopEntry::MaxFileSize);
    if (!text)
        return std::nullopt;
    return DesktopEntry::parse(*text);
}

// Both are needed: a marked entry whose Hidden was removed or set to false counts as enabled.
bool isDisabledByUs(const DesktopEntry& entry) {
    const auto mark = entry.raw(Group, DisabledMark);
    return isHidden(entry) && mark && isTrue(*mark);
}

// A missing Type is taken as an application; any other Type, or an Exec of blanks only, gives
// nullopt.
std::optional<std::string> execCommandOf(const DesktopEntry& entry) {
    const auto type = entry.string(Group, "Type");
    if (type && trimmed(*type) != "Application")
        return std::nullopt;
    const auto exec = entry.string(Group, "Exec");
    if (!exec || trimmed(*exec).empty())
        return std::nullopt;
    return commandFromExec(*exec);
}

std::optional<std::string> commandOf(const DesktopEntry& entry) {
    if (!isActive(entry) || !shownInThisDesktop(entry))
        return std::nullopt;
    if (const auto tryExec = entry.string(Group, "TryExec");
        tryExec && findExecutable(trimmed(*tryExec)).empty())
        return std::nullopt;
    return execCommandOf(entry);
}

std::optional<std::string> commandOf(const fs::path& file) {
    const auto entry = load(file);
    return entry ? commandOf(*entry) : std::nullopt;
}

// The two marks go whatever their value, but Hidden goes only when true and the enabled key only
// when false, so "Hidden=false" stays. Exec is compared after conversion, so a differently quoted
// Exec that gives the same command line is kept.
void activate(DesktopEntry& entry, std::string_view command) {
    entry.removeIf(Group, DisabledMark, [](std::string_view) { return true; });
    entry.removeIf(Group, LinkMark, [](std::string_view) { return true; });
    entry.removeIf(Group, "Hidden", isTrue);
    entry.removeIf(Group, "X-GNOME-Autostart-enabled", isFalse);
    const auto type = entry.string(Group, "Type");
    if (!type || trimmed(*type) != "Application")
        entry.setRaw(Group, "Type", "Application");
    const auto exec = entry.string(Group, "Exec");
    if (!exec || commandFromExec(*exec) != command)
        entry.setString(Group, "Exec", execFromCommand(command));
}

LONG save(const fs::path& file, const DesktopEntry& entry) {
    // Every start writes the program's own value again; an entry that already says it is left
    // untouched.
    if (const auto current = readWholeFile(file, DesktopEntry::MaxFileSize);
        current && *current == entry.text())
        return ERROR_SUCCESS;
    return replaceFile(file, entry.text(), EntryMode) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// The temporary sits in the same folder (for foo.desktop, ".foo.desktop.link"), so the rename
// stays on one file system. A leftover from an earlier try is removed first, because
// create_symlink fails on an existing path.
LONG relink(const fs::path& file, const std::string& target) {
    const fs::path temporary = file.parent_path() / ("." + file.filename().string() + ".link");
    std::error_code error;
    fs::remove(temporary, error);
    fs::create_symlink(target, temporary, error);
    if (error)
        return ERROR_CANTWRITE;
    fs::rename(temporary, file, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

// A relative link is resolved against the file's folder, but its text is returned as stored, so
// relink recreates it relative. A target that commandOf rejects, because it is missing, hidden or
// not startable, gives nullopt.
std::optional<std::string> linkToRestore(const fs::path& file, const DesktopEntry& entry) {
    const auto link = entry.string(Group, LinkMark);
    if (!link || link->empty())
        return std::nullopt;
    const fs::path target =
        fs::path(*link).is_absolute() ? fs::path(*link) : file.parent_path() / *link;
    return commandOf(target) ? link : std::nullopt;
}

DesktopEntry newEntry(std::string_view id, std::string_view command) {
    DesktopEntry entry;
    entry.setRaw(Group, "Type", "Application");
    entry.setString(Group, "Name", id);
    entry.setString(Group, "Exec", execFromCommand(command));
    return entry;
}

// Any comment, unknown line, other group, or key beyond the three hide keys makes the file more
// than a mask. A main group with no keys passes, since all_of is true on an empty list.
bool isOnlyMask(const DesktopEntry& entry) {
    if (entry.hasComments() || entry.hasUnknownLines() ||
        entry.groups() != std::vector<std::string>{std::string(Group)})
        return false;
    const auto keys = entry.keys(Group);
    return std::all_of(keys.begin(), keys.end(), [](const std::string& key) {
        return key == "Hidden" || key == "X-GNOME-Autostart-enabled" || key == DisabledMark;
    });
}

DesktopEntry maskEntry(bool disabled) {
    DesktopEntry mask;
    mask.setRaw(Group, "Hidden", "true");
    if (disabled)
        mask.setRaw(Group, DisabledMark, "true");
    return mask;
}

// The entry arrives by value, so the caller's copy stays unchanged. A link target is recorded only
// when disabling a file that is itself a symbolic link, which save then replaces with a regular
// file.
LONG hide(const fs::path& file, DesktopEntry entry, bool disabled) {
    entry.setRaw(Group, "Hidden", "true");
    if (disabled)
        entry.setRaw(Group, DisabledMark, "true");
    else
        entry.removeIf(Group, DisabledMark, [](std::string_view) { return true; });
    if (const auto link = linkOf(file); link && disabled)
        entry.setString(Group, LinkMark, *link);
    return save(file, entry);
}

// A file that cannot be loaded, or one this program did not disable, is left alone and counts as
// success.
LONG unmark(const fs::path& file) {
    auto entry = load(file);
    if (!entry || !isDisabledByUs(*entry))
        return ERROR_SUCCESS;
    entry->removeIf(Group, DisabledMark, [](std::string_view) { return true; });
    return save(file, *entry);
}

} // namespace autostart

// One argument comes back unquoted, so an Exec holding one quoted path with blanks reads as the
// bare path. Several arguments are quoted again by joinCommand.
std::string commandFromExec(std::string_view exec) {
    const auto arguments = splitExec(exec);
    if (!arguments || arguments->empty())
        return std::string(exec); // not a command line we can split: shown as written
    if (arguments->size() == 1)
        return arguments->front();
    return joinCommand(*arguments);
}

std::string execFromCommand(std::string_view command) {
    // A text counts as a command line when it splits into two or more arguments and joinCommand
    // rebuilds exactly that text. Any other text becomes one whole argument.
    const auto arguments = splitExec(command);
    const bool commandLine =
        arguments && arguments->size() >= 2 && joinCommand(*arguments) == command;
    // An unquoted absolute path with blanks (a program folder with a blank in its name) is one
    // program when that whole path is a file, or when nothing says otherwise: its first word is
    // no file and no later word is an option or a field code. Otherwise its words are the
    // arguments the session must see.
    const auto looksLikeArgument = [](const std::string& word) {
        return word.starts_with('-') || isFieldCode(word);
    };
    // For a command line "/opt/My App/run", a file at that whole path keeps it whole.
    // "/usr/bin/tool --verbose", with /usr/bin/tool a file, is split. "/opt/My App/run --x" is
    // split when neither the whole text nor "/opt/My" is a file, because "--x" looks like an
    // option.
    const bool onePath =
        commandLine && command.front() == '/' &&
        (autostart::isFile(fs::path(command)) ||
         (!autostart::isFile(fs::path(arguments->front())) &&
          std::none_of(arguments->begin() + 1, arguments->end(), looksLikeArgument)));
    if (commandLine && !onePath)
        return joinExec(*arguments);
    return joinExec({std::string(command)});
}

} // namespace brenvik::platform
