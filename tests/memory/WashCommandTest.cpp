// brenvikctl wash over the fake platform's blocks.

#include "ctl/Commands.h"
#include "fakes/FakePlatform.h"
#include "memory/WashLog.h"
#include "support/ConsoleInterrupt.h"
#include "support/TempHome.h"

#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

namespace brenvik {
namespace {

// Each test gets a temporary home directory, the fake platform with its block allocator, and two
// string streams that take the place of standard output and standard error.
class WashCommandTest : public ::testing::Test {
protected:
    // Returns ctl::runWash's exit code. These tests expect 0 for a finished or cancelled wash, 1
    // when a block is not given back, and 2 for a bad amount. The terminal flag decides whether
    // progress goes to err.
    int run(std::vector<std::string> args, bool json, bool terminal = false) {
        ctl::Invocation call{std::move(args), json, out, err, terminal};
        return ctl::runWash(call);
    }

    test::TempHome home;
    test::FakePlatformScope fake;
    // Declared after fake so that it is bound once the fake platform exists, because members are
    // built in the order they are declared.
    test::FakeBlockAllocator& blocks = fake->fakeAllocator();
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(WashCommandTest, JsonReportsTheWash) {
    ASSERT_EQ(run({"3"}, true), 0);
    const auto report = nlohmann::json::parse(out.str());
    EXPECT_EQ(report["requested"], 3);
    EXPECT_EQ(report["obtained"], 3);
    EXPECT_EQ(report["released"], 3);
    EXPECT_EQ(report["endedBy"], "completed");
    // The fake reports 1024 MB available, and nothing in this test changes it, so the before and
    // after figures are equal.
    EXPECT_EQ(report["availableBefore"], 1024ull << 20);
    EXPECT_EQ(report["availableAfter"], 1024ull << 20);
    EXPECT_GE(report["seconds"].get<double>(), 0.0);
    EXPECT_EQ(blocks.held(), 0);
    EXPECT_EQ(err.str(), "") << "no progress without a terminal";
}

TEST_F(WashCommandTest, TerminalFollowsTheBlocksAndIsWipedBeforeTheReport) {
    // Slow blocks, so that the line is redrawn while the wash takes them and gives them back.
    const auto slowly = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    blocks.onObtain = [slowly](int) { slowly(); };
    blocks.onRelease = slowly;
    ASSERT_EQ(run({"3"}, false, true), 0);
    const std::string shown = err.str();
    for (const char* line :
         {"\rTaking blocks: 1 of 3  (Ctrl+C cancels)", "\rTaking blocks: 2 of 3  (Ctrl+C cancels)",
          "\rGiving back blocks: 1 of 3", "\rGiving back blocks: 2 of 3"})
        EXPECT_NE(shown.find(line), std::string::npos) << line << " in " << shown;
    // Wiped: blanks over the last text, and the cursor back at the start of the line.
    const std::size_t lastStart = shown.rfind('\r', shown.size() - 2);
    ASSERT_NE(lastStart, std::string::npos);
    // From just after that carriage return, the first non-blank character is the last one. So the
    // wipe is only spaces, followed by one carriage return.
    EXPECT_EQ(shown.substr(lastStart + 1).find_first_not_of(' '), shown.size() - lastStart - 2);
    EXPECT_EQ(shown.back(), '\r');
    EXPECT_EQ(out.str().find('\r'), std::string::npos) << "the report stays on standard output";
    EXPECT_NE(out.str().find("Blocks obtained:   3\n"), std::string::npos) << out.str();
}

TEST_F(WashCommandTest, InterruptCancelsTheWashAndGivesTheBlocksBack) {
    // Ctrl+C arrives while the wash takes its third block; without the cancel the wash would
    // take twenty seconds.
    const auto interruptAtThirdBlock = [this] {
        // Obtain calls are counted over the fixture's whole life and the loop runs twice, so the
        // third block of this run is two calls past the current count.
        blocks.onObtain = [third = blocks.obtainCalls() + 2](int call) {
            if (call == third)
                test::pressCtrlC();
            // From the third block on, each obtain takes 20 ms, so 1000 blocks would need about
            // twenty seconds.
            if (call >= third)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        };
    };
    // The same fixture runs both modes; the streams are emptied and the hook is set again before
    // each run.
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "on a terminal" : "without a terminal");
        interruptAtThirdBlock();
        out.str({});
        err.str({});
        // Cancelled by Ctrl+C, the command still exits 0 and prints its report.
        ASSERT_EQ(run({"1000"}, true, terminal), 0);
        const auto report = nlohmann::json::parse(out.str());
        EXPECT_EQ(report["endedBy"], "cancelled");
        // At least the three blocks taken by the time of the interrupt, fewer than the thousand
        // requested, and every one of them released.
        EXPECT_GE(report["obtained"], 3);
        EXPECT_LT(report["obtained"], 1000);
        EXPECT_EQ(report["released"], report["obtained"]);
        EXPECT_EQ(blocks.held(), 0);
        EXPECT_EQ(err.str().empty(), !terminal) << err.str();
        // The handler goes with the wash: Ctrl+C ends the program again.
        EXPECT_TRUE(test::ctrlCEndsTheProgram());
    }
}

TEST_F(WashCommandTest, PrintsAndLogsWhatTheWashDid) {
    // The file cache shrinks while the blocks are taken.
    blocks.onObtain = [this](int call) {
        if (call == 1)
            fake->fakeSystem().memory.cached -= 300ull << 20;
    };
    ASSERT_EQ(run({"2"}, true), 0);
    const auto json = nlohmann::json::parse(out.str());
    EXPECT_EQ(json["report"]["cacheReleased"], 300ull << 20);
    EXPECT_EQ(json["report"]["stop"], "completed");
    // The seconds are the wash's own, longer on a busy machine.
    // std::regex: GoogleTest's own on Windows knows no brackets.
    const std::string text = json["text"].get<std::string>();
    EXPECT_TRUE(
        std::regex_match(text, std::regex("Washed 2 MB in [0-9]+\\.[0-9] s \u2014 300\\.00 MB "
                                          "of cache released, available memory \\+0\\.00 B")))
        << text;
    // WashLog reads the log kept under the temporary home; each run of the command adds one line
    // to it.
    const auto lines = WashLog().lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["cacheReleased"], 300ull << 20);

    out.str({});
    // The second run writes text instead of JSON and still adds its line to the log.
    ASSERT_EQ(run({"2"}, false), 0);
    EXPECT_NE(out.str().find("File cache:"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\nWashed 2 MB in "), std::string::npos) << out.str();
    EXPECT_EQ(WashLog().lines().size(), 2u);
}

TEST_F(WashCommandTest, TextTellsWhyTheWashEndedEarly) {
    // The allocator refuses at call 2, after two blocks were taken, so the wash ends early but the
    // command still exits 0.
    blocks.failAt = 2;
    ASSERT_EQ(run({"10"}, false), 0);
    const std::string text = out.str();
    EXPECT_NE(text.find("Blocks obtained:   2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Ended by:          block refused\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Available before:  1024 MB\n"), std::string::npos) << text;
}

TEST_F(WashCommandTest, BlockNotTakenBackFailsTheCommand) {
    // With rejectAt set to 0, a block's release fails; the command then exits 1 and names what it
    // could not give back.
    blocks.rejectAt = 0;
    EXPECT_EQ(run({"2"}, false), 1);
    EXPECT_NE(out.str().find("Blocks not given back:"), std::string::npos);
}

TEST_F(WashCommandTest, BadAmountIsAUsageError) {
    // No amount, a non-number, a negative number, a unit suffix, two amounts and one too large:
    // each exits 2, and none of them asks for a block.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"x"}, {"-1"}, {"12MB"}, {"3", "4"}, {"99999999999"}}) {
        SCOPED_TRACE(args.empty() ? "" : args.front());
        EXPECT_EQ(run(args, false), 2);
    }
    EXPECT_EQ(blocks.obtainCalls(), 0);
}

} // namespace
} // namespace brenvik
