#include "platform/linux/OsRelease.h"

#include "platform/Files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <systemd/sd-id128.h>

namespace brenvik::platform {

namespace {

constexpr std::size_t MaxFileSize = 64u << 10;

bool isKeyChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::optional<std::string> unquote(std::string_view text) {
    std::string value;
    std::size_t i = 0;
    if (!text.empty() && text.front() == '\'') {
        const std::size_t end = text.find('\'', 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        value = std::string(text.substr(1, end - 1));
        i = end + 1;
    } else if (!text.empty() && text.front() == '"') {
        for (i = 1; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size() &&
                std::string_view("\"\\$`").find(text[i + 1]) != std::string_view::npos)
                ++i;
            value += text[i];
        }
        if (i == text.size())
            return std::nullopt;
        ++i;
    } else {
        for (; i < text.size() && text[i] != ' ' && text[i] != '\t'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            value += text[i];
        }
    }
    // Anything after the value but blanks or a comment: concatenations the format forbids.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && text[i] != '#')
        return std::nullopt;
    return value;
}

bool isId(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

} // namespace

std::string machineAppSpecificId(std::string_view appId) {
    sd_id128_t app{};
    sd_id128_t derived{};
    if (!isId(appId) || sd_id128_from_string(std::string(appId).c_str(), &app) < 0 ||
        sd_id128_get_machine_app_specific(app, &derived) < 0)
        return {};
    char text[SD_ID128_STRING_MAX];
    return sd_id128_to_string(derived, text);
}

std::map<std::string, std::string> parseOsRelease(std::string_view text) {
    std::map<std::string, std::string> values;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        const std::size_t equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == 0 || equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        if (!std::all_of(key.begin(), key.end(), isKeyChar))
            continue;
        if (auto value = unquote(line.substr(equals + 1)))
            values[std::string(key)] = std::move(*value);
    }
    return values;
}

OsReleaseKey::OsReleaseKey() {
    if (const char* id = std::getenv("BRENVIK_PRODUCT_ID"); id != nullptr && *id != '\0')
        files_.productId = id;
}
OsReleaseKey::OsReleaseKey(Files files) : files_(std::move(files)) {}

std::optional<std::string> OsReleaseKey::productName() const {
    std::error_code error;
    const auto& file = std::filesystem::exists(files_.osRelease, error) ? files_.osRelease
                                                                        : files_.osReleaseFallback;
    const auto text = readWholeFile(file, MaxFileSize);
    if (!text)
        return std::nullopt;
    const auto values = parseOsRelease(*text);
    for (const char* key : {"PRETTY_NAME", "NAME"})
        if (auto it = values.find(key); it != values.end() && !it->second.empty())
            return it->second;
    return std::string("Linux"); // the format's own default for NAME
}

std::optional<std::string> OsReleaseKey::productId() const {
    if (files_.productId)
        return isId(*files_.productId) ? files_.productId : std::nullopt;
    // A machine without an id yet (first boot) has no ProductID.
    std::string id = machineAppSpecificId(BrenvikAppId);
    if (id.empty())
        return std::nullopt;
    return id;
}

std::vector<std::string> OsReleaseKey::valueNames() {
    std::vector<std::string> names;
    if (productName())
        names.emplace_back("ProductName");
    if (productId())
        names.emplace_back("ProductID");
    return names;
}

std::optional<RegValue> OsReleaseKey::value(std::string_view name) {
    const std::string folded = Registry::foldName(name);
    std::optional<std::string> text;
    if (folded == "PRODUCTNAME")
        text = productName();
    else if (folded == "PRODUCTID")
        text = productId();
    if (!text)
        return std::nullopt;
    return RegValue::string(std::move(*text));
}

} // namespace brenvik::platform
