#pragma once

// The operating system's facts under HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion:
// ProductName from os-release (PRETTY_NAME, else NAME) and ProductID, both REG_SZ. The machine id
// is confidential (machine-id(5)), so ProductID is the identifier systemd derives from it for this
// program alone. Every other value of that key has no Linux counterpart and is absent.

#include "platform/Registry.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace brenvik::platform {

// The assignments of an os-release file: KEY=value lines with shell-style quoting (double
// quotes with \" \\ \$ \` escapes, single quotes taken literally); comments and malformed lines
// are skipped.
std::map<std::string, std::string> parseOsRelease(std::string_view text);

// This machine's identifier for the application `appId` (32 hex digits), as systemd derives it
// from /etc/machine-id, in 32 lower-case hex digits. Empty when the machine has no id yet.
std::string machineAppSpecificId(std::string_view appId);

// This program's application id.
inline constexpr std::string_view BrenvikAppId = "17fc16fb1fcb4087a3cc4decfa144918";

class OsReleaseKey : public KeyProvider {
public:
    struct Files {
        // The first is used when it exists, the second only when it does not.
        std::filesystem::path osRelease = "/etc/os-release";
        std::filesystem::path osReleaseFallback = "/usr/lib/os-release";
        // A made-up ProductID in place of the machine's, for tests and pictures; one that is not
        // 32 hex digits is no id.
        std::optional<std::string> productId;
    };
    // The system's files and id; BRENVIK_PRODUCT_ID gives a made-up id, so that pictures and
    // tests never show a real machine's.
    OsReleaseKey();
    explicit OsReleaseKey(Files files);

    std::vector<std::string> valueNames() override;
    std::optional<RegValue> value(std::string_view name) override;

private:
    std::optional<std::string> productName() const;
    std::optional<std::string> productId() const;

    Files files_;
};

} // namespace brenvik::platform
