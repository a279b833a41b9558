#include "platform/XdgPaths.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace brenvik::platform::xdg {
namespace {

// A folder variable holds an absolute path in the system's own form (a drive's path on Windows);
// a relative one is ignored for the folder under the home.
TEST(XdgFolders, AbsoluteValuesAreTakenAndRelativeOnesIgnored) {
    test::TempHome home;
    const std::filesystem::path absolute = home.root() / "elsewhere";
    struct Case {
        std::string value;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {absolute.string(), absolute},
        {"relative/state", home.root() / ".local/state"},
    };
    for (const Case& c : cases) {
        home.setEnv("XDG_STATE_HOME", c.value);
        EXPECT_EQ(stateHome(), c.expected) << c.value;
    }
}

// Without HOME, Windows' own name for the home folder is taken; "/" where there is neither.
TEST(XdgFolders, HomeFallsBackToTheSystemsOwnName) {
    test::TempHome home;
#ifdef _WIN32
    const char* systemHome = "USERPROFILE";
#else
    const char* systemHome = "HOME";
#endif
    home.setEnv("XDG_STATE_HOME", "");
    home.setEnv("HOME", "");
    home.setEnv(systemHome, home.root().string());
    EXPECT_EQ(stateHome(), home.root() / ".local/state");
    home.setEnv(systemHome, "");
    EXPECT_EQ(xdg::home(), std::filesystem::path("/"));
}

// A folder list holds absolute paths joined by the system's list separator, as PATH does.
TEST(XdgFolders, ListsTakeTheAbsolutePathsBetweenTheSystemsSeparators) {
    test::TempHome home;
    const std::filesystem::path first = home.root() / "first", second = home.root() / "second";
#ifdef _WIN32
    const char separator = ';';
#else
    const char separator = ':';
#endif
    home.setEnv("XDG_DATA_DIRS",
                first.string() + separator + separator + "relative" + separator + second.string());
    EXPECT_EQ(dataDirs(), (std::vector<std::filesystem::path>{first, second}));
}

} // namespace
} // namespace brenvik::platform::xdg
