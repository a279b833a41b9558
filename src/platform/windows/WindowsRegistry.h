#pragma once

// The system's own registry behind the program's Registry interface: keys opened with
// RegCreateKeyExW/RegOpenKeyExW and held by a handle of ours, values read and written with the W
// functions, texts converted between UTF-8 and UTF-16 at the boundary. A key the user may not
// write (HKEY_LOCAL_MACHINE without administrator rights) fails to open for creation with the
// system's error, so callers take their own failure path; nothing is redirected elsewhere.

#include "platform/Registry.h"

#include <map>
#include <mutex>

namespace brenvik::platform {

class WindowsRegistry : public Registry {
public:
    ~WindowsRegistry() override;

    LONG openKey(HKEY root, std::string_view path, bool create, HKEY& key) override;
    LONG closeKey(HKEY key) override;
    LONG queryValue(HKEY key, std::string_view name, RegValue& value) override;
    LONG setValue(HKEY key, std::string_view name, const RegValue& value) override;
    LONG deleteValue(HKEY key, std::string_view name) override;
    // The system keeps no record of disabled values: disabling deletes (the startup store keeps
    // what was disabled).
    LONG disableValue(HKEY key, std::string_view name) override;
    LONG disabledValues(HKEY key, std::vector<std::pair<std::string, RegValue>>& values) override;
    LONG forgetDisabledValue(HKEY key, std::string_view name) override;
    LONG valueNames(HKEY key, std::vector<std::string>& names) override;
    LONG subKeyNames(HKEY key, std::vector<std::string>& names) override;

private:
    void* systemKey(HKEY key) const; // the system's handle; null when `key` is not open

    mutable std::mutex mutex_;
    std::map<HKEY, void*> open_;
    HKEY nextHandle_ = 0x100;
};

} // namespace brenvik::platform
