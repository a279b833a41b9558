#include "platform/linux/AutostartKeys.h"

#include <algorithm>

namespace brenvik::platform {

namespace fs = std::filesystem;
using namespace autostart;

bool isValidAutostartName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

UserAutostartKey::UserAutostartKey(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::vector<std::string> UserAutostartKey::valueNames() {
    std::vector<std::string> names;
    for (auto& id : idsIn(folder_))
        if (commandOf(fileOf(folder_, id)))
            names.push_back(std::move(id));
    return names;
}

std::optional<RegValue> UserAutostartKey::value(std::string_view name) {
    if (!isValidAutostartName(name))
        return std::nullopt;
    const auto id = idIn(folder_, name);
    if (!id)
        return std::nullopt;
    auto command = commandOf(fileOf(folder_, *id));
    if (!command)
        return std::nullopt;
    return RegValue::string(std::move(*command));
}

LONG UserAutostartKey::setValue(std::string_view name, const RegValue& value) {
    if (!isValidAutostartName(name) || !value.isString())
        return ERROR_INVALID_PARAMETER;
    if (const auto id = idIn(folder_, name)) {
        auto entry = load(fileOf(folder_, *id));
        if (!entry)
            return ERROR_ACCESS_DENIED;
        if (const auto link = linkToRestore(fileOf(folder_, *id), *entry))
            return relink(fileOf(folder_, *id), *link);
        activate(*entry, value.text);
        return save(fileOf(folder_, *id), *entry);
    }
    return save(fileOf(folder_, name), newEntry(name, value.text));
}

LONG UserAutostartKey::deleteValue(std::string_view name) {
    return hideValue(name, false);
}

LONG UserAutostartKey::disableValue(std::string_view name) {
    return hideValue(name, true);
}

LONG UserAutostartKey::hideValue(std::string_view name, bool disabled) {
    if (!isValidAutostartName(name))
        return ERROR_INVALID_PARAMETER;
    const auto id = idIn(folder_, name);
    if (!id)
        return ERROR_FILE_NOT_FOUND;
    auto entry = load(fileOf(folder_, *id));
    if (!entry || !commandOf(*entry))
        return ERROR_FILE_NOT_FOUND;
    return hide(fileOf(folder_, *id), *entry, disabled);
}

std::vector<std::pair<std::string, RegValue>> UserAutostartKey::disabledValues() {
    std::vector<std::pair<std::string, RegValue>> values;
    for (auto& id : idsIn(folder_)) {
        const auto entry = load(fileOf(folder_, id));
        // A mask of a system entry has no command of its own: that entry is the system key's.
        if (!entry || !isDisabledByUs(*entry))
            continue;
        if (auto command = execCommandOf(*entry))
            values.emplace_back(std::move(id), RegValue::string(std::move(*command)));
    }
    return values;
}

LONG UserAutostartKey::forgetDisabledValue(std::string_view name) {
    if (!isValidAutostartName(name))
        return ERROR_INVALID_PARAMETER;
    const auto id = idIn(folder_, name);
    return id ? unmark(fileOf(folder_, *id)) : ERROR_SUCCESS;
}

SystemAutostartKey::SystemAutostartKey(std::filesystem::path userFolder,
                                       std::vector<std::filesystem::path> systemFolders)
    : userFolder_(std::move(userFolder)), systemFolders_(std::move(systemFolders)) {}

std::optional<SystemAutostartKey::Found>
SystemAutostartKey::systemFile(std::string_view name) const {
    for (const auto& folder : systemFolders_)
        if (isFile(fileOf(folder, name)))
            return Found{std::string(name), fileOf(folder, name)};
    for (const auto& folder : systemFolders_)
        if (const auto id = idIn(folder, name))
            return Found{*id, fileOf(folder, *id)};
    return std::nullopt;
}

// The most important folder decides: any user file of the same id replaces the system entry,
// hidden or not.
bool SystemAutostartKey::userMasks(const std::string& id) const {
    std::error_code error;
    return fs::exists(fs::symlink_status(fileOf(userFolder_, id), error));
}

std::vector<std::string> SystemAutostartKey::valueNames() {
    std::vector<std::string> names;
    for (const auto& folder : systemFolders_)
        for (auto& id : idsIn(folder))
            if (std::find(names.begin(), names.end(), id) == names.end())
                names.push_back(std::move(id));
    std::sort(names.begin(), names.end());
    std::erase_if(names, [&](const std::string& id) {
        const auto found = systemFile(id);
        return userMasks(id) || !found || !commandOf(found->file);
    });
    return names;
}

std::optional<RegValue> SystemAutostartKey::value(std::string_view name) {
    if (!isValidAutostartName(name))
        return std::nullopt;
    const auto found = systemFile(name);
    if (!found || userMasks(found->id))
        return std::nullopt;
    auto command = commandOf(found->file);
    if (!command)
        return std::nullopt;
    return RegValue::string(std::move(*command));
}

LONG SystemAutostartKey::setValue(std::string_view name, const RegValue& value) {
    if (!isValidAutostartName(name) || !value.isString())
        return ERROR_INVALID_PARAMETER;
    const auto found = systemFile(name);
    const std::string id = found ? found->id : std::string(name);
    const fs::path userFile = fileOf(userFolder_, id);
    if (userMasks(id)) {
        auto entry = load(userFile);
        if (!entry)
            return ERROR_ACCESS_DENIED;
        // Our override goes, and the session starts the package's entry as it is now: the
        // command remembered from before may be out of date.
        std::error_code removeError;
        if (isOnlyMask(*entry) && found)
            return fs::remove(userFile, removeError) ? ERROR_SUCCESS : ERROR_CANTWRITE;
        if (!isOnlyMask(*entry)) {
            activate(*entry, value.text);
            return save(userFile, *entry);
        }
        // A mask of a system entry that has gone: the user's own entry carries the command on.
        return save(userFile, newEntry(id, value.text));
    }
    const auto system = found ? load(found->file) : std::nullopt;
    if (system && commandOf(*system) == value.text)
        return ERROR_SUCCESS;
    // The system entry cannot say this: the user's own copy of it (or a new entry) does.
    DesktopEntry entry = system ? *system : newEntry(id, value.text);
    activate(entry, value.text);
    return save(userFile, entry);
}

LONG SystemAutostartKey::deleteValue(std::string_view name) {
    return hideValue(name, false);
}

LONG SystemAutostartKey::disableValue(std::string_view name) {
    return hideValue(name, true);
}

LONG SystemAutostartKey::hideValue(std::string_view name, bool disabled) {
    if (!isValidAutostartName(name))
        return ERROR_INVALID_PARAMETER;
    const auto found = systemFile(name);
    if (!found || userMasks(found->id) || !commandOf(found->file))
        return ERROR_FILE_NOT_FOUND;
    return save(fileOf(userFolder_, found->id), maskEntry(disabled));
}

std::vector<std::pair<std::string, RegValue>> SystemAutostartKey::disabledValues() {
    std::vector<std::pair<std::string, RegValue>> values;
    for (auto& id : idsIn(userFolder_)) {
        const auto mask = load(fileOf(userFolder_, id));
        const auto found = systemFile(id);
        if (!mask || !found || !isOnlyMask(*mask) || !isDisabledByUs(*mask))
            continue;
        const auto system = load(found->file);
        if (auto command = system ? execCommandOf(*system) : std::nullopt)
            values.emplace_back(found->id, RegValue::string(std::move(*command)));
    }
    return values;
}

LONG SystemAutostartKey::forgetDisabledValue(std::string_view name) {
    if (!isValidAutostartName(name))
        return ERROR_INVALID_PARAMETER;
    const auto found = systemFile(name);
    if (!found || !userMasks(found->id))
        return ERROR_SUCCESS;
    const auto mask = load(fileOf(userFolder_, found->id));
    return mask && isOnlyMask(*mask) ? unmark(fileOf(userFolder_, found->id)) : ERROR_SUCCESS;
}

} // namespace brenvik::platform
