/*
 * Puts the system registry behind Registry. openKey opens or creates a subkey of a predefined root
 * and records the system's handle in open_ under a number of ours. Every other key method looks
 * that number up through systemKey under the mutex before calling the W functions. closeKey
 * removes the entry and closes the system key, and the destructor closes whatever is still open.
 * Strings cross between UTF-8 and UTF-16, REG_DWORD becomes a number, and every other type stays
 * as raw bytes.
 */
#include "platform/windows/WindowsRegistry.h"

#include "platform/windows/WideText.h"
#include "platform/windows/WindowsServices.h"

#include <algorithm>
#include <cstring>

// Last: its macros would otherwise rewrite the declarations above.
#include <windows.h>

namespace brenvik::platform {

namespace {

// The predefined roots of ours have the numbers of the system's own.
::HKEY systemRoot(HKEY root) {
    // Going through a 32-bit signed LONG makes the value sign-extend on 64-bit builds, as the
    // system's own predefined handles do: 0x80000001 becomes -2147483647 and then
    // 0xFFFFFFFF80000001.
    return reinterpret_cast<::HKEY>(static_cast<ULONG_PTR>(static_cast<::LONG>(root)));
}

bool isPredefinedRoot(HKEY root) {
    // Only 0x80000000 through 0x80000006 pass, with 0x80000004 left out; handles of ours (from
    // 0x100 up) can never serve as a root.
    return root >= 0x80000000u && root <= 0x80000006u && root != 0x80000004u;
}

std::wstring systemPath(std::string_view path) {
    return toWide(Registry::normalizePath(path));
}

// A string value's text without the terminating NULs the data may carry.
std::string textOf(const std::vector<std::uint8_t>& data) {
    // The byte count is cut to whole characters, so an odd trailing byte is dropped: 11 bytes give
    // 5 characters.
    std::wstring wide(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), data.data(), wide.size() * sizeof(wchar_t));
    // The text ends at the first NUL, so anything after an embedded NUL is lost too; empty data
    // gives empty text.
    wide.erase(std::find(wide.begin(), wide.end(), L'\0'), wide.end());
    return toUtf8(wide);
}

} // namespace

WindowsRegistry::~WindowsRegistry() {
    for (const auto& [handle, key] : open_)
        RegCloseKey(static_cast<::HKEY>(key));
}

void* WindowsRegistry::systemKey(HKEY key) const {
    std::lock_guard lock(mutex_);
    auto it = open_.find(key);
    return it == open_.end() ? nullptr : it->second;
}

LONG WindowsRegistry::openKey(HKEY root, std::string_view path, bool create, HKEY& key) {
    // Cleared first, so every failure path leaves `key` at 0, a number openKey never hands out.
    key = 0;
    if (!isPredefinedRoot(root))
        return ERROR_INVALID_HANDLE;
    const std::wstring subKey = systemPath(path);
    ::HKEY opened = nullptr;
    ::LONG result = ERROR_FILE_NOT_FOUND;
    // Writable when the user may write it; a key that is only readable still opens for reading,
    // and its writes then fail with the system's error.
    for (const REGSAM access : {KEY_READ | KEY_WRITE, KEY_READ}) {
        // The first pass asks for read and write; only ERROR_ACCESS_DENIED leads to the read-only
        // second pass, and with `create` set a missing key is made.
        result = create
                     ? RegCreateKeyExW(systemRoot(root), subKey.c_str(), 0, nullptr,
                                       REG_OPTION_NON_VOLATILE, access, nullptr, &opened, nullptr)
                     : RegOpenKeyExW(systemRoot(root), subKey.c_str(), 0, access, &opened);
        // Any other result, success or failure, ends the loop; if the read-only pass is denied as
        // well, that denial is returned.
        if (result != ERROR_ACCESS_DENIED)
            break;
    }
    if (result != ERROR_SUCCESS)
        return result;
    std::lock_guard lock(mutex_);
    // Numbers are taken under the lock so concurrent opens never share one, and they are never
    // reused after a close.
    key = nextHandle_++;
    open_[key] = opened;
    return ERROR_SUCCESS;
}

LONG WindowsRegistry::closeKey(HKEY key) {
    void* opened = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = open_.find(key);
        if (it == open_.end())
            return ERROR_INVALID_HANDLE;
        opened = it->second;
        // The entry is erased under the lock, so no other call can find the key once it is
        // closing; RegCloseKey itself runs outside the lock.
        open_.erase(it);
    }
    return RegCloseKey(static_cast<::HKEY>(opened));
}

LONG WindowsRegistry::queryValue(HKEY key, std::string_view name, RegValue& value) {
    auto* opened = static_cast<::HKEY>(systemKey(key));
    if (!opened)
        return ERROR_INVALID_HANDLE;
    const std::wstring valueName = toWide(name);
    DWORD type = 0;
    std::vector<std::uint8_t> data;
    ::LONG result = ERROR_MORE_DATA;
    // The value may grow between the size query and the read: ask again until it fits.
    while (result == ERROR_MORE_DATA) {
        DWORD size = 0;
        result = RegQueryValueExW(opened, valueName.c_str(), nullptr, &type, nullptr, &size);
        if (result != ERROR_SUCCESS)
            return result;
        data.resize(size);
        result = RegQueryValueExW(opened, valueName.c_str(), nullptr, &type, data.data(), &size);
        // The read may report fewer bytes than the buffer holds, and the buffer is trimmed to
        // match; for example, a size query of 20 followed by a 12-byte read leaves 12. The min
        // keeps the size within the buffer.
        data.resize(std::min<std::size_t>(size, data.size()));
    }
    if (result != ERROR_SUCCESS)
        return result;
    // REG_MULTI_SZ is not treated as text here; it falls through to the binary branch.
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        value = RegValue::string(textOf(data), type);
    } else if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        DWORD number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        value = RegValue::dword(number);
    } else {
        value = RegValue::binary(type, std::move(data));
    }
    return ERROR_SUCCESS;
}

LONG WindowsRegistry::setValue(HKEY key, std::string_view name, const RegValue& value) {
    auto* opened = static_cast<::HKEY>(systemKey(key));
    if (!opened)
        return ERROR_INVALID_HANDLE;
    const std::wstring valueName = toWide(name);
    if (value.isString()) {
        const std::wstring text = toWide(value.text);
        // The byte count includes the terminating NUL: "abc" is written as 4 characters, which is
        // 8 bytes.
        return RegSetValueExW(opened, valueName.c_str(), 0, value.type,
                              reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    if (value.type == REG_DWORD) {
        const DWORD number = value.number;
        return RegSetValueExW(opened, valueName.c_str(), 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&number), sizeof number);
    }
    // Every type other than the string types and REG_DWORD, such as REG_BINARY or REG_QWORD, is
    // written as the raw bytes.
    return RegSetValueExW(opened, valueName.c_str(), 0, value.type, value.bytes.data(),
                          static_cast<DWORD>(value.bytes.size()));
}

LONG WindowsRegistry::deleteValue(HKEY key, std::string_view name) {
    auto* opened = static_cast<::HKEY>(systemKey(key));
    if (!opened)
        return ERROR_INVALID_HANDLE;
    return RegDeleteValueW(opened, toWide(name).c_str());
}

LONG WindowsRegistry::disableValue(HKEY key, std::string_view name) {
    return deleteValue(key, name);
}

LONG WindowsRegistry::disabledValues(HKEY key,
                                     std::vector<std::pair<std::string, RegValue>>& values) {
    // The list is always empty; the only error is an unknown handle.
    values.clear();
    return systemKey(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG WindowsRegistry::forgetDisabledValue(HKEY key, std::string_view) {
    return systemKey(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace {

// Every name that `enumerate(index, buffer, length)` gives, from index 0 until the system says
// there are no more; `Size` is the longest name the registry allows, with its NUL.
template <std::size_t Size, typename Enumerate>
LONG collectNames(std::vector<std::string>& names, Enumerate enumerate) {
    for (DWORD index = 0;; ++index) {
        wchar_t name[Size];
        // `length` goes in as the buffer's capacity and comes back as the characters written
        // without the NUL, so it is reset on each pass.
        DWORD length = Size;
        const ::LONG result = enumerate(index, name, &length);
        if (result == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (result != ERROR_SUCCESS)
            return result;
        names.push_back(toUtf8(std::wstring_view(name, length)));
    }
}

} // namespace

LONG WindowsRegistry::valueNames(HKEY key, std::vector<std::string>& names) {
    names.clear();
    auto* opened = static_cast<::HKEY>(systemKey(key));
    if (!opened)
        return ERROR_INVALID_HANDLE;
    // 16384 holds the longest value name, 16383 characters, plus its NUL.
    return collectNames<16384>(names, [&](DWORD index, wchar_t* name, DWORD* length) {
        return RegEnumValueW(opened, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

LONG WindowsRegistry::subKeyNames(HKEY key, std::vector<std::string>& names) {
    names.clear();
    auto* opened = static_cast<::HKEY>(systemKey(key));
    if (!opened)
        return ERROR_INVALID_HANDLE;
    // 256 holds the longest key name, 255 characters, plus its NUL.
    return collectNames<256>(names, [&](DWORD index, wchar_t* name, DWORD* length) {
        return RegEnumKeyExW(opened, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

std::unique_ptr<Registry> makeWindowsRegistry() {
    return std::make_unique<WindowsRegistry>();
}

} // namespace brenvik::platform
