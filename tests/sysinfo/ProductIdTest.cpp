// "Product ID:" shows an identifier derived from the machine id, never the machine id itself.

#include "platform/linux/OsRelease.h"
#include "support/TempHome.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace brenvik {
namespace {

// What systemd derives for this machine and this program's application id.
std::string systemdAppSpecificId() {
    const std::string command =
        "systemd-id128 machine-id --app-specific=" + std::string(platform::BrenvikAppId) +
        " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    std::string text = read ? line : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

TEST(AppSpecificId, AgreesWithSystemdOnThisMachine) {
    std::ifstream file("/etc/machine-id");
    std::string machineId;
    if (!std::getline(file, machineId) || machineId.size() != 32)
        GTEST_SKIP() << "this machine has no machine id";
    const std::string systemd = systemdAppSpecificId();
    if (systemd.empty())
        GTEST_SKIP() << "systemd-id128 is not installed";
    const std::string derived = platform::machineAppSpecificId(platform::BrenvikAppId);
    EXPECT_EQ(derived, systemd);
    EXPECT_NE(derived, machineId);
    EXPECT_EQ(platform::OsReleaseKey().value("ProductID")->text, systemd);
}

TEST(AppSpecificId, TheProductIdCanBeMadeUpForPictures) {
    test::TempHome home;
    home.setEnv("BRENVIK_PRODUCT_ID", "b41dd8a500894995a8d613908d8b6a61");
    platform::OsReleaseKey key;
    const auto value = key.value("ProductID");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text, "b41dd8a500894995a8d613908d8b6a61");
}

} // namespace
} // namespace brenvik
