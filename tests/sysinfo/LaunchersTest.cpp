/*
 * Tests the help and system-restore launchers against a fake platform whose shell records each
 * call instead of running it, plus one check of the built help output. The HelpFolder fixture
 * writes files into a temporary program's Help folder and points the fake program path there, so
 * OpenHelp resolves names against those files. openedFiles then reads back what the shell was
 * asked to open. The help tests show that lookup ignores case, that index.html stands in when no
 * viewer handles compiled help, and that the path is built from the name as given when no Help
 * folder exists.
 */
#include "sysinfo/Launchers.h"

#include "fakes/FakePlatform.h"
#include "support/TempHome.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace brenvik {
namespace {

// A program folder with a Help folder holding `files`.
class HelpFolder : public ::testing::Test {
protected:
    // Each file is written with its own name as its contents, under program/Help.
    void install(std::initializer_list<const char*> files) {
        for (const char* file : files)
            test::writeFile(home_.root() / "program" / "Help" / file, file);
        // OpenHelp looks for Help beside this program path, so the files installed above are the
        // ones it finds.
        fake_->fakeSystem().program = home_.root() / "program" / "brenvik";
    }
    std::string help(const char* file) const {
        return (home_.root() / "program" / "Help" / file).string();
    }
    // Every recorded call must use the verb "Open"; the files come back in call order.
    std::vector<std::string> openedFiles() {
        std::vector<std::string> files;
        for (const auto& call : fake_->fakeShell().calls) {
            EXPECT_EQ(call.verb, "Open");
            files.push_back(call.file);
        }
        return files;
    }

    test::TempHome home_;
    // Declared after home_, so it is built after the temporary home and torn down before it.
    test::FakePlatformScope fake_;
};

TEST_F(HelpFolder, BothCommandsOpenTheSameFileWhateverItsCase) {
    // Only the compiled-help type has a viewer here, so OpenHelp opens the .chm itself rather than
    // the pages.
    fake_->fakeShell().handledTypes = {"application/vnd.ms-htmlhelp"};
    for (const char* installed : {"brenvik.chm", "Brenvik.chm", "BRENVIK.CHM"}) {
        SCOPED_TRACE(installed);
        // Clears the previous spelling, so each round has exactly one help file installed.
        std::filesystem::remove_all(home_.root() / "program");
        fake_->fakeShell().calls.clear();
        install({installed});
        OpenHelp("brenvik.chm"); // the navigation item
        OpenHelp("Brenvik.chm"); // the tray item
        // Both requests resolve to the spelling on disk; with "BRENVIK.CHM" installed, both calls
        // open .../Help/BRENVIK.CHM.
        EXPECT_EQ(openedFiles(), (std::vector<std::string>{help(installed), help(installed)}));
    }
}

TEST_F(HelpFolder, TwoFilesDifferingInCaseStillGiveOneFile) {
    // A second type name also counts as a compiled-help viewer.
    fake_->fakeShell().handledTypes = {"application/x-chm"};
    install({"brenvik.chm", "Brenvik.chm"});
    OpenHelp("brenvik.chm");
    OpenHelp("Brenvik.chm");
    const auto files = openedFiles();
    ASSERT_EQ(files.size(), 2u);
    // Which of the two files wins is not pinned, only that both commands agree on it.
    EXPECT_EQ(files[0], files[1]);
}

TEST_F(HelpFolder, WithoutAViewerForCompiledHelpThePagesOpen) {
    // handledTypes is left empty, so no viewer exists and the request for Brenvik.chm opens
    // index.html instead.
    install({"brenvik.chm", "index.html"});
    OpenHelp("Brenvik.chm");
    EXPECT_EQ(openedFiles(), std::vector<std::string>{help("index.html")});
}

TEST_F(HelpFolder, WithoutAHelpFolderTheShellGetsTheNameAsGiven) {
    // The program's folder has no Help folder, so nothing is found and the path is joined from the
    // requested name unchanged.
    fake_->fakeSystem().program = home_.root() / "bare" / "brenvik";
    OpenHelp("brenvik.chm");
    EXPECT_EQ(openedFiles(),
              std::vector<std::string>{(home_.root() / "bare" / "Help" / "brenvik.chm").string()});
}

// Each case lists the programs on the fake PATH and the files expected from two calls; with
// nothing on the path, no call is made at all.
TEST(SystemRestore, StartsTheFirstLauncherFoundEveryTime) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> onPath;
        std::vector<std::string> started;
    };
    const Case cases[] = {
        {{{"timeshift-launcher", "/usr/bin/timeshift-launcher"},
          {"timeshift-gtk", "/usr/bin/timeshift-gtk"}},
         {"/usr/bin/timeshift-launcher", "/usr/bin/timeshift-launcher"}},
        {{{"timeshift-gtk", "/usr/local/bin/timeshift-gtk"}},
         {"/usr/local/bin/timeshift-gtk", "/usr/local/bin/timeshift-gtk"}},
        {{{"rstrui.exe", "C:\\Windows\\system32\\rstrui.exe"}},
         {"C:\\Windows\\system32\\rstrui.exe", "C:\\Windows\\system32\\rstrui.exe"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // A fresh fake for each case, so neither programs nor recorded calls carry over between
        // cases.
        test::FakePlatformScope fake;
        for (const auto& [name, path] : c.onPath)
            fake->fakeShell().programs[name] = path;
        StartSystemRestore();
        StartSystemRestore();
        std::vector<std::string> started;
        for (const auto& call : fake->fakeShell().calls) {
            EXPECT_EQ(call.verb, "open");
            started.push_back(call.file);
        }
        EXPECT_EQ(started, c.started);
    }
}

TEST(HelpBuild, TheCompiledHelpAndItsPagesLieBesideTheProgram) {
    const char* build = std::getenv("BRENVIK_BINARY_DIR");
    // Fails rather than skips when the build directory is not given.
    ASSERT_NE(build, nullptr);
    const std::filesystem::path help = std::filesystem::path(build) / "Help";
    ASSERT_TRUE(std::filesystem::is_regular_file(help / "brenvik.chm"));
    EXPECT_GT(std::filesystem::file_size(help / "brenvik.chm"), 4096u);
    // An ITSF header: the file is compiled help, not a copy of something else.
    EXPECT_EQ(test::readFile(help / "brenvik.chm").substr(0, 4), "ITSF");
    EXPECT_TRUE(std::filesystem::is_regular_file(help / "index.html"));
}

} // namespace
} // namespace brenvik
