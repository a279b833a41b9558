/*
 * Runs the built brenvikctl as a child process and checks its sysinfo output, both as JSON and as
 * text. brenvikctl starts the program through popen with stderr dropped, collects all of stdout
 * and decodes how it ended. The JSON tests use ordered_json so that key order reflects the printed
 * order. Environment values set through TempHome, such as TMP and BRENVIK_PRODUCT_ID, are what
 * steer the child's output in each test.
 */
#include "support/TempHome.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace brenvik {
namespace {

struct CtlRun {
    // Stays -1 when popen fails or when the child did not exit normally.
    int exitCode = -1;
    std::string out;
};

CtlRun brenvikctl(const std::string& arguments) {
    const std::string program = std::string(std::getenv("BRENVIK_BINARY_DIR")) + "/brenvikctl";
    CtlRun run;
    FILE* pipe = popen((program + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    // Lines longer than the buffer arrive over several reads and are appended in order, so out
    // holds the whole of stdout.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        run.out += buffer;
    const int status = pclose(pipe);
    // A child ended by a signal fails WIFEXITED and is reported as -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(SysinfoCommand, JsonHoldsEveryRowOfTheThreeBoxesWithTheirCaptions) {
    test::TempHome home;
    // TMP points at a folder that exists, so the Temp row has a known value to compare.
    home.setEnv("TMP", (home.root() / "temp").string());
    std::filesystem::create_directories(home.root() / "temp");
    const CtlRun run = brenvikctl("sysinfo --json");
    ASSERT_EQ(run.exitCode, 0);
    // Plain nlohmann::json keeps keys sorted, which would break the order check against expected;
    // ordered_json keeps them as printed.
    const auto json = nlohmann::ordered_json::parse(run.out);
    std::vector<std::string> keys;
    // Each row becomes "section/caption", and every value must be a string.
    for (const auto& [section, rows] : json.items()) {
        for (const auto& [caption, value] : rows.items()) {
            EXPECT_TRUE(value.is_string()) << caption;
            keys.push_back(section + "/" + caption);
        }
    }
    // The windows and cpu captions end in a colon; the folder captions do not.
    const std::vector<std::string> expected{
        "windows/Version:",
        "windows/Product ID:",
        "windows/Product Name:",
        "windows/Product Type:",
        "windows/SP Version:",
        "windows/Version Build:",
        "windows/Major:",
        "windows/Minor:",
        "cpu/Processor:",
        "cpu/No of Pro.:",
        "cpu/Vendor:",
        "cpu/Family:",
        "cpu/Model:",
        "cpu/Stepping:",
        "cpu/IA64:",
        "cpu/MMX Support:",
        "cpu/Norm Frequency:",
        "cpu/L2 Cache:",
        "cpu/L3 Cache:",
        "folders/App Data",
        "folders/Cookies",
        "folders/Desktop",
        "folders/Favorites",
        "folders/Fonts",
        "folders/History",
        "folders/Cache",
        "folders/Net Places",
        "folders/Program Files",
        "folders/Recent",
        "folders/Send To",
        "folders/Start menu",
        "folders/System",
        "folders/Temp",
        "folders/Templates",
        "folders/Windows",
    };
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(json["folders"]["Temp"], (home.root() / "temp").string());
    EXPECT_EQ(json["folders"]["App Data"], home.config().string());
    const std::string longMode = json["cpu"]["IA64:"];
    // Only "Yes" or "No" is accepted, whichever this machine gives.
    EXPECT_TRUE(longMode == "Yes" || longMode == "No");
}

TEST(SysinfoCommand, JsonReplacesBytesThatAreNotUtf8) {
    test::TempHome home;
    // The lone byte 0xE9 is not valid UTF-8, so the folder name cannot be copied into JSON as it
    // is.
    const auto temp = home.root() / "caf\xe9";
    std::filesystem::create_directories(temp);
    home.setEnv("TMP", temp.string());
    const CtlRun run = brenvikctl("sysinfo --json");
    ASSERT_EQ(run.exitCode, 0);
    const auto json = nlohmann::ordered_json::parse(run.out);
    // The invalid byte comes out as U+FFFD, the replacement character.
    EXPECT_EQ(json["folders"]["Temp"], (home.root() / "caf\uFFFD").string());
}

TEST(SysinfoCommand, ProductIdIsTheMadeUpOneWhenOneIsGiven) {
    test::TempHome home;
    home.setEnv("BRENVIK_PRODUCT_ID", "b41dd8a500894995a8d613908d8b6a61");
    const CtlRun run = brenvikctl("sysinfo --json");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(nlohmann::ordered_json::parse(run.out)["windows"]["Product ID:"],
              "b41dd8a500894995a8d613908d8b6a61");
}

TEST(SysinfoCommand, TextShowsTheBoxesAndRejectsArguments) {
    const CtlRun run = brenvikctl("sysinfo");
    ASSERT_EQ(run.exitCode, 0);
    // Each heading must be directly followed by its first row.
    for (const char* text : {"Windows\nVersion:", "\nCPU Information\nProcessor:",
                             "\nSpecial Folders Locations\nApp Data", "Norm Frequency:"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    // Any extra argument gives exit code 2.
    EXPECT_EQ(brenvikctl("sysinfo extra").exitCode, 2);
}

} // namespace
} // namespace brenvik
