/*
 * Checks the startup model against a fake registry. It covers how location text splits into a root
 * and a key, the order names are listed in, how enabling and disabling a TStartupItem adds or
 * deletes its Run value, and how TStartupList scans the Run keys, matches entries, and removes or
 * deletes them. The location and order tests call only free functions. The model tests build items
 * through one helper, seed values with putString and putValue, and compare test::runValues
 * snapshots taken before and after. Each model test holds its own FakePlatformScope.
 */
#include "startup/StartupClass.h"

#include "RunKeys.h"
#include "fakes/FakePlatform.h"

#include <gtest/gtest.h>

namespace brenvik {
namespace {

using namespace platform;
using test::MachineRun;
using test::putString;
using test::putValue;
using test::RunKey;
using test::RunOnceExKey;
using test::RunOnceKey;
using test::UserRun;
using test::valueOf;

// One parse case: the text, the root expected from it (0 when the text holds no root name), and
// the key left after the root name is cut out.
struct LocationCase {
    std::string text;
    HKEY root;
    std::string key;
};

TEST(StartupLocationTest, RootAndKeyFollowTheFirstRootNameInTableOrder) {
    // Root names match case-sensitively, so lowercase "hkey_users" gives root 0 and leaves the
    // text unchanged as the key. In the last case, HKEY_CLASSES_ROOT comes before
    // HKEY_LOCAL_MACHINE in the table, so it wins. Cutting its first occurrence leaves
    // HKEY_LOCAL_MACHINE, then two backslashes, then the second HKEY_CLASSES_ROOT.
    const std::vector<LocationCase> cases{
        {"no root name here", 0, "no root name here"},
        {"", 0, ""},
        {"hkey_users\\lower case", 0, "hkey_users\\lower case"},
        {"HKEY_USERS\\S-1-5-18\\Run", HKEY_USERS, "\\S-1-5-18\\Run"},
        {"HKEY_CURRENT_CONFIG\\Software", HKEY_CURRENT_CONFIG, "\\Software"},
        {UserRun, HKEY_CURRENT_USER, RunKey},
        // Cut out wherever it stands; everything else stays.
        {"x:HKEY_LOCAL_MACHINE\\Run", HKEY_LOCAL_MACHINE, "x:\\Run"},
        // The first name in table order wins, not the first in the text; only its first
        // occurrence goes.
        {"HKEY_LOCAL_MACHINE\\HKEY_CLASSES_ROOT\\HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT,
         "HKEY_LOCAL_MACHINE\\\\HKEY_CLASSES_ROOT"},
    };
    for (const LocationCase& c : cases) {
        EXPECT_EQ(RootFromLocation(c.text), c.root) << c.text;
        EXPECT_EQ(KeyFromLocation(c.text), c.key) << c.text;
    }
}

TEST(StartupLocationTest, LocationTextGivesBackWhatRootAndKeyCameFrom) {
    // For every root in the table, LocationText puts the name in front of the key, and parsing
    // that text gives the same root and key back.
    for (const TRootName& root : RootNames) {
        const std::string text = LocationText(root.handle, "\\Software\\Run");
        EXPECT_EQ(text, std::string(root.name) + "\\Software\\Run");
        EXPECT_EQ(RootFromLocation(text), root.handle);
        EXPECT_EQ(KeyFromLocation(text), "\\Software\\Run");
    }
}

// The order the Startup page and brenvikctl list by.
TEST(StartupOrderTest, CharacterCodesWithOnlyAToZFoldedAndEmptyTextsLast) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Texts compare by character code, with only a to z folded to upper case. Example: 'a' folds
    // to 0x41 and sorts before '[' at 0x5B, although unfolded 0x61 would sort after it. "abc" and
    // "ABC" are equal, so neither is less. A prefix sorts first, and an empty text sorts after any
    // non-empty one. The UTF-8 bytes of U+FF5E start with 0xEF and those of U+1F600 with 0xF0, so
    // byte order matches code point order.
    const std::vector<Case> cases{
        {"abc", "ABD", true},
        {"ABC", "abc", false},
        {"abc", "ABC", false},
        {"ab", "AB/x", true},           // a text that begins another sorts first
        {"a", "[", true},               // 'a' folded to 'A' (0x41), before '[' (0x5B)
        {"\xC3\x89", "\xC3\xA9", true}, // "É" before "é": no folding beyond a to z
        {"z", "\xC3\x89", true},
        {"x", "", true},
        {"", "x", false},
        {"", "", false},
        // U+FF5E before U+1F600 by code; compared as UTF-16 the surrogate 0xD83D would come first.
        {"\xEF\xBD\x9E", "\xF0\x9F\x98\x80", true},
        {"\xF0\x9F\x98\x80", "\xEF\xBD\x9E", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartupTextLess(c.a, c.b), c.less) << '"' << c.a << "\" < \"" << c.b << '"';
}

TEST(StartupItemTest, NewEntryIsDisabledAndEmpty) {
    // A default item is disabled and has root 0 and an empty name, key, command and location.
    TStartupItem item;
    EXPECT_FALSE(item.Enabled());
    EXPECT_EQ(item.Root(), 0u);
    EXPECT_TRUE(item.Name().empty());
    EXPECT_TRUE(item.Key().empty());
    EXPECT_TRUE(item.CommandLine().empty());
    EXPECT_TRUE(item.Location().empty());
}

TEST(StartupItemTest, SetLocationDerivesRootAndKey) {
    TStartupItem item;
    // The root and key follow from the location text alone.
    item.SetLocation(MachineRun);
    EXPECT_EQ(item.Root(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(item.Key(), RunKey);
}

class StartupModelTest : public ::testing::Test {
protected:
    test::FakePlatformScope fake;

    // Sets Enabled before Location. With the location still empty, the enable leaves the registry
    // unchanged, as the first model test checks.
    static std::unique_ptr<TStartupItem> entry(const std::string& name, const std::string& command,
                                               const std::string& location, bool enabled) {
        auto item = std::make_unique<TStartupItem>();
        item->SetName(name);
        item->SetEnabled(enabled);
        item->SetCommandLine(command);
        item->SetLocation(location);
        return item;
    }
    static std::vector<std::string> names(const TStartupList& list) {
        std::vector<std::string> result;
        for (int i = 0; i < list.Count(); ++i)
            result.push_back(list.Items(i)->Name());
        return result;
    }
};

TEST_F(StartupModelTest, BuildingAnEntryNeverTouchesTheRegistry) {
    putString(HKEY_CURRENT_USER, RunKey, "App", "/usr/bin/app");
    // A snapshot of all Run values, compared after both entries are built.
    const auto before = test::runValues();
    // Enabled is set while Location is still empty, as the scan and the store reader do.
    auto disabled = entry("App", "/usr/bin/app", UserRun, false);
    auto enabled = entry("New", "/usr/bin/new", UserRun, true);
    EXPECT_EQ(test::runValues(), before);
}

TEST_F(StartupModelTest, DisablingDeletesTheValueAndEnablingWritesItBackAsPlainString) {
    putValue(HKEY_CURRENT_USER, RunKey, "App", RegValue::string("%HOME%/app", REG_EXPAND_SZ));
    putString(HKEY_CURRENT_USER, RunKey, "Other", "/usr/bin/other");
    auto item = entry("App", "%HOME%/app", UserRun, true);

    // Disabling deletes only this entry's value, and "Other" stays.
    item->SetEnabled(false);
    EXPECT_FALSE(item->Enabled());
    EXPECT_FALSE(valueOf(HKEY_CURRENT_USER, RunKey, "App"));
    EXPECT_TRUE(valueOf(HKEY_CURRENT_USER, RunKey, "Other"));

    item->SetEnabled(true);
    EXPECT_TRUE(item->Enabled());
    // The value comes back as REG_SZ with the stored text. An expandable value is therefore
    // rewritten as a plain string, and %HOME% is left unexpanded.
    EXPECT_EQ(valueOf(HKEY_CURRENT_USER, RunKey, "App"), RegValue::string("%HOME%/app", REG_SZ));
}

TEST_F(StartupModelTest, EnablingLeavesAnExistingValueAsItIs) {
    putValue(HKEY_CURRENT_USER, RunKey, "App", RegValue::dword(7));
    auto item = entry("App", "/usr/bin/app", UserRun, false);
    // A value already under the name, even a number, is kept rather than overwritten with the
    // command.
    item->SetEnabled(true);
    EXPECT_EQ(valueOf(HKEY_CURRENT_USER, RunKey, "App"), RegValue::dword(7));
}

TEST_F(StartupModelTest, MissingKeyChangesOnlyTheFlag) {
    // HKEY_USERS has no Run key here. Enabling and disabling change only the flag, and KeyExists
    // shows the key was not created.
    auto item = entry("App", "/usr/bin/app", "HKEY_USERS" + RunKey, false);
    item->SetEnabled(true);
    EXPECT_TRUE(item->Enabled());
    TRegistry registry(HKEY_USERS);
    EXPECT_FALSE(registry.KeyExists(RunKey));
    item->SetEnabled(false);
    EXPECT_FALSE(item->Enabled());
}

TEST_F(StartupModelTest, ValueIsPresentOnlyAsAStringType) {
    putString(HKEY_CURRENT_USER, RunKey, "Plain", "a");
    putValue(HKEY_CURRENT_USER, RunKey, "Expand", RegValue::string("b", REG_EXPAND_SZ));
    putValue(HKEY_CURRENT_USER, RunKey, "Number", RegValue::dword(1));
    putValue(HKEY_CURRENT_USER, RunKey, "Bytes", RegValue::binary(REG_BINARY, {1, 2}));
    const std::vector<std::pair<std::string, bool>> cases{
        {"Plain", true}, {"Expand", true}, {"Number", false}, {"Bytes", false}, {"Gone", false}};
    // Only string types count as present: REG_SZ and REG_EXPAND_SZ. A number, binary data or a
    // missing name give false.
    for (const auto& [name, present] : cases)
        EXPECT_EQ(entry(name, "", UserRun, true)->IsValuePresent(), present) << name;
    // A location whose key is missing, or an empty location, also gives false.
    EXPECT_FALSE(entry("Plain", "", "HKEY_USERS" + RunKey, true)->IsValuePresent());
    EXPECT_FALSE(entry("Plain", "", "", true)->IsValuePresent());
}

TEST_F(StartupModelTest, ScanReadsTheFiveSourcesInOrderAndOnlyTheirOwnValues) {
    putString(HKEY_LOCAL_MACHINE, RunOnceExKey, "Title", "Setup");
    putString(HKEY_LOCAL_MACHINE, RunOnceExKey + "\\0001", "Step", "/usr/bin/step");
    putString(HKEY_LOCAL_MACHINE, RunOnceKey, "MachineOnce", "/usr/bin/m1");
    putString(HKEY_LOCAL_MACHINE, RunKey, "MachineRun", "/usr/bin/m0");
    putString(HKEY_CURRENT_USER, RunOnceKey, "UserOnce", "/usr/bin/u1");
    putString(HKEY_CURRENT_USER, RunKey, "UserRun", "/usr/bin/u0");
    // Neither of these two is a source: a RunOnceEx key under the user root, and a subkey of the
    // user Run key.
    putString(HKEY_CURRENT_USER, RunOnceExKey, "NotASource", "/usr/bin/no");
    putString(HKEY_CURRENT_USER, RunKey + "\\Sub", "NotDirect", "/usr/bin/no");

    TStartupList list;
    list.ScanRegistry();
    // The order is user Run, user RunOnce, machine Run, machine RunOnce, machine RunOnceEx. Only
    // values directly in a key are listed, so "Step" in the RunOnceEx subkey is skipped.
    EXPECT_EQ(names(list), (std::vector<std::string>{"UserRun", "UserOnce", "MachineRun",
                                                     "MachineOnce", "Title"}));
    const TStartupItem& title = *list.Items(4);
    // A RunOnceEx value is listed as enabled, with its data as the command line and its location
    // parsed into root and key.
    EXPECT_TRUE(title.Enabled());
    EXPECT_EQ(title.CommandLine(), "Setup");
    EXPECT_EQ(title.Location(), "HKEY_LOCAL_MACHINE" + RunOnceExKey);
    EXPECT_EQ(title.Root(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(title.Key(), RunOnceExKey);
}

TEST_F(StartupModelTest, RunOnceExWithOnlySubkeysAddsNothing) {
    putString(HKEY_LOCAL_MACHINE, RunOnceExKey + "\\0001", "Step", "/usr/bin/step");
    TStartupList list;
    list.ScanRegistry();
    // Subkeys alone add no entry.
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(StartupModelTest, ScanKeepsExpandableTextAndListsOtherTypesWithoutCommandLine) {
    putValue(HKEY_CURRENT_USER, RunKey, "Expand", RegValue::string("%HOME%/x", REG_EXPAND_SZ));
    putValue(HKEY_CURRENT_USER, RunKey, "Number", RegValue::dword(3));
    const auto before = test::runValues();
    TStartupList list;
    list.ScanRegistry();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->CommandLine(), "%HOME%/x");
    EXPECT_EQ(list.Items(1)->Name(), "Number");
    // The number value is still listed, with an empty command line. The expandable text stays
    // unexpanded, and scanning writes nothing.
    EXPECT_EQ(list.Items(1)->CommandLine(), "");
    EXPECT_EQ(test::runValues(), before);
}

TEST_F(StartupModelTest, ScanningTwiceAddsNothingTheSecondTime) {
    putString(HKEY_CURRENT_USER, RunKey, "A", "/a");
    putString(HKEY_LOCAL_MACHINE, RunKey, "A", "/a");
    TStartupList list;
    list.ScanRegistry();
    list.ScanRegistry();
    // The second scan finds each value already in the list. The same name under two roots stays
    // two entries, because the locations differ.
    EXPECT_EQ(list.Count(), 2); // same name, two locations
}

TEST_F(StartupModelTest, EqualityFoldsOnlyLettersAToZ) {
    TStartupList list;
    list.Add(entry("app", "/usr/bin/app", "HKEY_CURRENT_USER\\software\\run", false));
    list.Add(entry("caf\xC3\xA9", "x", UserRun, false));
    // Contains matches name, command and location with a to z folded, so the upper-case forms
    // match the lower-case entry. "é" and "É" differ, and a different command does not match.
    EXPECT_TRUE(list.Contains("APP", "/USR/BIN/APP", "HKEY_CURRENT_USER\\SOFTWARE\\RUN"));
    EXPECT_TRUE(list.Contains("CAF\xC3\xA9", "X", UserRun));
    EXPECT_FALSE(list.Contains("CAF\xC3\x89", "X", UserRun)); // É is not folded
    EXPECT_FALSE(list.Contains("app", "/usr/bin/app2", "HKEY_CURRENT_USER\\software\\run"));
}

TEST_F(StartupModelTest, DisabledEntryKeepsItsValueFromBeingListedTwice) {
    TStartupList list;
    list.Add(entry("App", "/usr/bin/app", UserRun, false));
    putString(HKEY_CURRENT_USER, RunKey, "APP", "/USR/BIN/APP");
    putString(HKEY_CURRENT_USER, RunKey, "App2", "/usr/bin/app");
    // The disabled "App" matches the value "APP" with "/USR/BIN/APP" after folding, so the scan
    // does not add it again. "App2" has a different name and is appended.
    list.ScanRegistry();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_FALSE(list.Items(0)->Enabled());
    EXPECT_EQ(list.Items(1)->Name(), "App2");
}

TEST_F(StartupModelTest, SameNameWithAnotherCommandLineIsASecondEntry) {
    TStartupList list;
    list.Add(entry("App", "/usr/bin/old", UserRun, false));
    putString(HKEY_CURRENT_USER, RunKey, "App", "/usr/bin/new");
    // The same name and location with a new command line does not match, so the scan appends a
    // second entry.
    list.ScanRegistry();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1)->CommandLine(), "/usr/bin/new");
}

TEST_F(StartupModelTest, RemoveDeletesTheValueAndTheEntry) {
    putString(HKEY_CURRENT_USER, RunKey, "A", "/a");
    putString(HKEY_CURRENT_USER, RunKey, "B", "/b");
    TStartupList list;
    list.ScanRegistry();
    // Removing an enabled entry deletes its value as well, and "B" is untouched.
    list.Remove(list.Items(0));
    EXPECT_EQ(names(list), std::vector<std::string>{"B"});
    EXPECT_FALSE(valueOf(HKEY_CURRENT_USER, RunKey, "A"));
    EXPECT_TRUE(valueOf(HKEY_CURRENT_USER, RunKey, "B"));
}

TEST_F(StartupModelTest, RemovingADisabledEntryTouchesNoRegistryValue) {
    putString(HKEY_CURRENT_USER, RunKey, "Other", "/other");
    TStartupList list;
    list.Add(entry("App", "/usr/bin/app", UserRun, false));
    const auto before = test::runValues();
    // Removing a disabled entry drops it and leaves every Run value as it was.
    list.Remove(list.Items(0));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(test::runValues(), before);
}

TEST_F(StartupModelTest, DeleteDropsAnEntryWithoutTouchingItsValue) {
    putValue(HKEY_CURRENT_USER, RunKey, "Number", RegValue::dword(3));
    TStartupList list;
    list.ScanRegistry();
    // Delete drops only the list entry; the number value stays in the registry.
    list.Delete(0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(valueOf(HKEY_CURRENT_USER, RunKey, "Number"));
}

} // namespace
} // namespace brenvik
