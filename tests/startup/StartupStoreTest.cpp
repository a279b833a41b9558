/*
 * These tests cover the startup store's binary format and its file handling. The writer turns a
 * TStartupList into a 32-bit entry count followed by one TPF0 record per entry, and the reader
 * decodes those bytes back into items, keeping what came before any damage and describing the
 * damage. LoadFromFile and SaveToFile handle missing, damaged and non-file stores, replace the
 * file without leaving temporaries behind, and merge changes another copy saved meanwhile.
 * Expected bytes are either built by hand from small helpers, cut out of a record the writer
 * produced, or read from fixture files found through BRENVIK_SOURCE_DIR. The file tests share a
 * fixture with a temporary home and a fake platform.
 */
#include "startup/StartupStore.h"

#include "RunKeys.h"
#include "fakes/FakePlatform.h"
#include "support/TempHome.h"
#ifndef _WIN32
#include "support/SmallDisk.h"

#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace brenvik {
namespace {

using namespace platform;
using Bytes = std::vector<std::uint8_t>;
using test::RunKey;
using test::UserRun;

// Copies each char of the text as one byte, with no terminator, so it serves for signatures, names
// and raw text alike.
Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// If BRENVIK_SOURCE_DIR is unset, the expectation fails but the path falls back to the current
// folder instead of being built from a null pointer.
Bytes fixture(const std::string& name) {
    const char* source = std::getenv("BRENVIK_SOURCE_DIR");
    EXPECT_NE(source, nullptr);
    return bytesOf(test::readFile(std::filesystem::path(source ? source : ".") /
                                  "tests/startup/fixtures" / name));
}

// Appends the parts in the order given; an empty list gives an empty vector.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Writes four little-endian bytes of the two's-complement value: 256 gives 00 01 00 00, and -5
// gives FB FF FF FF.
Bytes int32(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// Writes one length byte, then the text. The cast keeps only the low 8 bits, so a text is given
// correctly only up to 255 bytes. "Root" becomes 04 'R' 'o' 'o' 't'.
Bytes shortString(std::string_view text) {
    return concat({{static_cast<std::uint8_t>(text.size())}, bytesOf(text)});
}

// A record with the given property bytes between the header and the two terminating zeros.
Bytes record(const Bytes& properties) {
    // The single 0 after the class name reads as a zero-length short string. The last of the two
    // closing zeros is the one the "child components" damage case replaces with 0x01.
    return concat({bytesOf("TPF0"), shortString("TStartupItem"), {0}, properties, {0, 0}});
}

// The value bytes begin with their own type byte; for example, property("Enabled", {0x08}) has no
// payload after the type.
Bytes property(std::string_view name, const Bytes& value) {
    return concat({shortString(name), value});
}

// Only these four fields are set; Root is left as the item and its setters leave it.
std::unique_ptr<TStartupItem> item(const std::string& name, const std::string& command,
                                   const std::string& location, bool enabled) {
    auto made = std::make_unique<TStartupItem>();
    made->SetName(name);
    made->SetEnabled(enabled);
    made->SetCommandLine(command);
    made->SetLocation(location);
    return made;
}

// Writes a single record, without the file's leading entry count.
Bytes recordOf(const TStartupItem& entry) {
    Bytes out;
    writeStartupRecord(out, entry);
    return out;
}

// The bytes a text property's value is written as.
Bytes textForm(const std::string& text) {
    TStartupItem entry;
    entry.SetCommandLine(text);
    const Bytes whole = recordOf(entry);
    const Bytes name = shortString("CommandLine");
    const auto at = std::search(whole.begin(), whole.end(), name.begin(), name.end());
    return Bytes(at + static_cast<std::ptrdiff_t>(name.size()), whole.end() - 2);
}

// Cuts from the end of the "Root" name up to the "Enabled" name, leaving the integer's type byte
// and its little-endian payload. This relies on Enabled following Root, as the test below shows.
Bytes rootForm(std::int32_t root) {
    TStartupItem entry;
    entry.SetRoot(static_cast<HKEY>(root));
    const Bytes whole = recordOf(entry);
    const Bytes name = shortString("Root");
    const auto at = std::search(whole.begin(), whole.end(), name.begin(), name.end()) +
                    static_cast<std::ptrdiff_t>(name.size());
    const Bytes enabled = shortString("Enabled");
    return Bytes(at, std::search(at, whole.end(), enabled.begin(), enabled.end()));
}

// The size is checked first, so a missing or wrong fixture fails plainly before the byte
// comparison.
TEST(StartupStoreWriterTest, DisabledEntryIsTheDocumented199ByteRecord) {
    const auto entry = item("App", "C:\\app.exe", UserRun, false);
    const Bytes expected = fixture("disabled-app.record");
    ASSERT_EQ(expected.size(), 199u);
    EXPECT_EQ(recordOf(*entry), expected);
}

// An empty list is just a zero count; adding one entry puts the count 1 before that entry's
// record.
TEST(StartupStoreWriterTest, WholeFileIsTheCountThenTheRecords) {
    TStartupList list;
    EXPECT_EQ(encodeStartupStore(list), fixture("empty.dat"));
    EXPECT_EQ(encodeStartupStore(list), (Bytes{0, 0, 0, 0}));
    list.Add(item("App", "C:\\app.exe", UserRun, false));
    EXPECT_EQ(encodeStartupStore(list), fixture("one-disabled.dat"));
}

// A default item writes Root as the one-byte integer 0 (02 00). Enabled is a lone type byte with
// no payload: 08 for false and 09 for true.
TEST(StartupStoreWriterTest, EmptyTextsAreLeftOutRootAndEnabledAlwaysWritten) {
    TStartupItem entry;
    EXPECT_EQ(recordOf(entry),
              record(concat({property("Root", {0x02, 0x00}), property("Enabled", {0x08})})));
    entry.SetEnabled(true);
    EXPECT_EQ(recordOf(entry),
              record(concat({property("Root", {0x02, 0x00}), property("Enabled", {0x09})})));
}

// The forms are 0x02 for one signed byte (-128..127), 0x03 for two bytes (-32768..32767), and 0x04
// for four bytes. For example, 128 does not fit a signed byte, so it becomes 03 80 00, and -129 is
// 0xFF7F as 16 bits, written 7F FF. HKEY_CURRENT_USER is 0x80000001, which is negative as an int32
// and below -32768, so it takes the four-byte form.
TEST(StartupStoreWriterTest, IntegersTakeTheSmallestFormThatHoldsThem) {
    const std::vector<std::pair<std::int32_t, Bytes>> cases{
        {0, {0x02, 0x00}},
        {127, {0x02, 0x7F}},
        {-128, {0x02, 0x80}},
        {128, {0x03, 0x80, 0x00}},
        {-129, {0x03, 0x7F, 0xFF}},
        {32767, {0x03, 0xFF, 0x7F}},
        {-32768, {0x03, 0x00, 0x80}},
        {32768, {0x04, 0x00, 0x80, 0x00, 0x00}},
        {-32769, {0x04, 0xFF, 0x7F, 0xFF, 0xFF}},
        {static_cast<std::int32_t>(HKEY_CURRENT_USER), {0x04, 0x01, 0x00, 0x00, 0x80}},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(rootForm(value), expected) << value;
}

// Pure ASCII up to 255 bytes uses 0x06 with one length byte; at 256 bytes it switches to 0x0C with
// a 32-bit length. With non-ASCII bytes, the choice is 0x14 (UTF-8 with a 32-bit byte count) or
// 0x12 (UTF-16LE with a 32-bit unit count). For the six-byte case, 6 bytes is not shorter than 2 ×
// 2 units, so the UTF-16 form is used.
TEST(StartupStoreWriterTest, TextsTakeTheFormTheirCharactersCallFor) {
    const std::string ascii255(255, 'a');
    const std::string ascii256(256, 'b');
    const std::vector<std::pair<std::string, Bytes>> cases{
        {"abc", {0x06, 0x03, 'a', 'b', 'c'}},
        {ascii255, concat({{0x06, 0xFF}, bytesOf(ascii255)})},
        {ascii256, concat({{0x0C}, int32(256), bytesOf(ascii256)})},
        // U (5 bytes) shorter than twice W (4 units): the UTF-8 form.
        {"abc\xC3\xA9", {0x14, 0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0xC3, 0xA9}},
        // U (2 bytes) is twice W (1 unit): the UTF-16 form.
        {"\xC3\xA9", {0x12, 0x01, 0x00, 0x00, 0x00, 0xE9, 0x00}},
        {"\xE6\x97\xA5\xE6\x9C\xAC", {0x12, 0x02, 0x00, 0x00, 0x00, 0xE5, 0x65, 0x2C, 0x67}},
        // Outside the basic plane: a surrogate pair, counted as two units.
        {"\xF0\x9F\x98\x80", {0x12, 0x02, 0x00, 0x00, 0x00, 0x3D, 0xD8, 0x00, 0xDE}},
        // Not UTF-8 at all: kept byte for byte.
        {"a\xFF", {0x14, 0x02, 0x00, 0x00, 0x00, 'a', 0xFF}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(textForm(text), expected) << text;
}

// The first text has 302 UTF-8 bytes against 2 × 301 units, so it takes UTF-8 with count 302. The
// second has 900 bytes against 2 × 300 = 600, so it takes UTF-16 with 300 units. Each form has 5
// header bytes (the type plus an int32) before its payload.
TEST(StartupStoreWriterTest, LongNonAsciiTextsUseThirtyTwoBitCounts) {
    const Bytes utf8 = textForm(std::string(300, 'x') + "\xC3\xA9");
    EXPECT_EQ(Bytes(utf8.begin(), utf8.begin() + 5), concat({{0x14}, int32(302)}));
    EXPECT_EQ(utf8.size(), 5u + 302u);
    std::string euros;
    for (int i = 0; i < 300; ++i)
        euros += "\xE2\x82\xAC";
    const Bytes wide = textForm(euros);
    EXPECT_EQ(Bytes(wide.begin(), wide.begin() + 7), concat({{0x12}, int32(300), {0xAC, 0x20}}));
    EXPECT_EQ(wide.size(), 5u + 600u);
}

// The entries cover long texts, multi-byte and invalid UTF-8, empty texts, and an item with only a
// root. Checking every field and then re-encoding to identical bytes shows the reader loses
// nothing the writer can produce.
TEST(StartupStoreReaderTest, RoundTripKeepsEveryEntryAndWritesTheSameBytes) {
    TStartupList list;
    list.Add(item("App", "C:\\app.exe", UserRun, false));
    list.Add(item(std::string(300, 'n'), std::string(1000, 'c'), test::MachineRun, true));
    list.Add(item("caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC --start \xF0\x9F\x98\x80",
                  "HKEY_USERS\\S-1\\Run\xC3\xA9", false));
    list.Add(item("raw\xFF\xFE", "", "", true));
    auto rootOnly = std::make_unique<TStartupItem>();
    rootOnly->SetRoot(0x12345);
    list.Add(std::move(rootOnly));
    const Bytes bytes = encodeStartupStore(list);

    TStoreContents read = decodeStartupStore(bytes);
    EXPECT_EQ(read.damage, "");
    ASSERT_EQ(read.items.size(), 5u);
    TStartupList again;
    for (std::size_t i = 0; i < read.items.size(); ++i) {
        const TStartupItem& a = *list.Items(static_cast<int>(i));
        const TStartupItem& b = *read.items[i];
        EXPECT_EQ(b.Name(), a.Name());
        EXPECT_EQ(b.Enabled(), a.Enabled());
        EXPECT_EQ(b.CommandLine(), a.CommandLine());
        EXPECT_EQ(b.Location(), a.Location());
        EXPECT_EQ(b.Root(), a.Root());
        EXPECT_EQ(b.Key(), a.Key());
        // The item is moved only after the field checks, because b refers to read.items[i].
        again.Add(std::move(read.items[i]));
    }
    EXPECT_EQ(encodeStartupStore(again), bytes);
}

// The fixture puts the longer or wider encodings where the writer would pick shorter ones, such as
// a one-byte root and UTF-8 text in a command line. Each form must still decode to the same
// values.
TEST(StartupStoreReaderTest, AcceptsEveryFormTheWriterCanProduceInEachPlace) {
    TStoreContents read = decodeStartupStore(fixture("all-forms.dat"));
    EXPECT_EQ(read.damage, "");
    ASSERT_EQ(read.items.size(), 3u);
    const TStartupItem& first = *read.items[0];
    EXPECT_EQ(first.Name(), "App");
    EXPECT_FALSE(first.Enabled());
    EXPECT_EQ(first.Root(), HKEY_CURRENT_USER);

    const TStartupItem& longOne = *read.items[1];
    EXPECT_EQ(longOne.Name(), std::string(300, 'L'));
    EXPECT_EQ(longOne.Root(), 5u); // 1-byte form, no location to derive it from
    EXPECT_TRUE(longOne.Enabled());
    EXPECT_EQ(longOne.CommandLine(), "caf\xC3\xA9 start");

    const TStartupItem& wide = *read.items[2];
    EXPECT_EQ(wide.Name(), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(wide.Location(), test::MachineRun + "\xC3\xA9");
    EXPECT_EQ(wide.Root(), HKEY_LOCAL_MACHINE); // from the location, not the stored 256
    EXPECT_EQ(wide.Key(), RunKey + "\xC3\xA9");
}

// The UTF-16 units are 0x0061 and 0xD800. The second is a high surrogate with no low one after it,
// so it decodes to U+FFFD, written as EF BF BD.
TEST(StartupStoreReaderTest, LoneSurrogateBecomesTheReplacementCharacter) {
    const Bytes bytes =
        concat({int32(1),
                record(property("Name", {0x12, 0x02, 0x00, 0x00, 0x00, 'a', 0x00, 0x00, 0xD8}))});
    TStoreContents read = decodeStartupStore(bytes);
    ASSERT_EQ(read.items.size(), 1u);
    EXPECT_EQ(read.items[0]->Name(), "a\xEF\xBF\xBD");
}

// The fake Run key lists App. One record disables App, and another enables New, which is not
// listed. Decoding must leave the Run values exactly as they were.
TEST(StartupStoreReaderTest, RecordNeverTouchesTheRegistryWhateverItsOrder) {
    test::FakePlatformScope fake;
    test::putString(HKEY_CURRENT_USER, RunKey, "App", "/usr/bin/app");
    const auto before = test::runValues();
    // Location before Enabled, which the writer never does: reading must still not delete.
    const Bytes bytes =
        concat({int32(2),
                record(concat({property("Name", concat({{0x06}, shortString("App")})),
                               property("Location", concat({{0x06}, shortString(UserRun)})),
                               property("Enabled", {0x08})})),
                record(concat({property("Name", concat({{0x06}, shortString("New")})),
                               property("CommandLine", concat({{0x06}, shortString("/new")})),
                               property("Location", concat({{0x06}, shortString(UserRun)})),
                               property("Enabled", {0x09})}))});
    TStoreContents read = decodeStartupStore(bytes);
    EXPECT_EQ(read.damage, "");
    ASSERT_EQ(read.items.size(), 2u);
    EXPECT_FALSE(read.items[0]->Enabled());
    EXPECT_EQ(read.items[0]->Root(), HKEY_CURRENT_USER);
    EXPECT_EQ(test::runValues(), before);
}

// countRead says whether the four-byte count was present, and kept is how many whole items
// survived before the damage.
struct DamageCase {
    std::string what;
    Bytes bytes;
    bool countRead;
    std::size_t kept;
    std::string message; // a part of the damage text
};

TEST(StartupStoreReaderTest, DamagedFilesKeepWhatCameBeforeTheDamage) {
    const Bytes good = fixture("disabled-app.record");
    const Bytes header = concat({bytesOf("TPF0"), shortString("TStartupItem"), {0}});
    const std::vector<DamageCase> cases{
        {"empty file", {}, false, 0, "shorter than its count"},
        {"three bytes", {1, 0, 0}, false, 0, "shorter than its count"},
        {"negative count", int32(-1), true, 0, "negative entry count"},
        {"count promises more", concat({int32(3), good, good}), true, 2, "entry 3 of 3"},
        {"absurd count", concat({int32(0x7FFFFFFF), good}), true, 1, "ends at byte"},
        {"wrong signature", concat({int32(2), good, bytesOf("TPF1"), good}), true, 1,
         "no entry signature"},
        {"unknown property",
         concat({int32(2), good, record(property("Colour", {0x06, 0x01, 'r'})), good}), true, 1,
         "unknown property 'Colour'"},
        {"event property", concat({int32(1), record(property("OnChange", {0x07, 0x01, 'x'}))}),
         true, 0, "unknown property 'OnChange'"},
        {"binary property name", concat({int32(1), record(property("\x01\xFF", {0x02, 0}))}), true,
         0, "unknown property '?\?'"},
        {"text length past the end",
         concat({int32(1), header, shortString("Name"), {0x0C}, int32(0x7FFFFFFF), bytesOf("ab")}),
         true, 0, "ends at byte"},
        {"negative text length",
         concat({int32(1), header, shortString("Name"), {0x14}, int32(-5), bytesOf("ab")}), true, 0,
         "negative length"},
        {"wide count past the end",
         concat({int32(1), header, shortString("Name"), {0x12}, int32(0x40000000), {0x41, 0}}),
         true, 0, "ends at byte"},
        {"integer where a boolean belongs",
         concat({int32(1), record(property("Enabled", {0x02, 0x01}))}), true, 0,
         "where a boolean belongs"},
        {"text where an integer belongs",
         concat({int32(1), record(property("Root", {0x06, 0x00}))}), true, 0,
         "where an integer belongs"},
        {"boolean where a text belongs", concat({int32(1), record(property("Name", {0x09}))}), true,
         0, "where a text belongs"},
        {"cut inside a record", concat({int32(1), Bytes(good.begin(), good.begin() + 120)}), true,
         0, "ends at byte"},
        {"cut before the end markers", concat({int32(1), Bytes(good.begin(), good.end() - 2)}),
         true, 0, "ends at byte"},
        {"child components", concat({int32(1), Bytes(good.begin(), good.end() - 1), {0x01}}), true,
         0, "child components"},
        {"bytes after the last entry", concat({int32(1), good, {0}}), true, 1, "unexpected bytes"},
    };
    // The damage text is printed on failure so a changed message is easy to spot.
    for (const DamageCase& c : cases) {
        const TStoreContents read = decodeStartupStore(c.bytes);
        EXPECT_EQ(read.countRead, c.countRead) << c.what;
        EXPECT_EQ(read.items.size(), c.kept) << c.what;
        EXPECT_NE(read.damage.find(c.message), std::string::npos) << c.what << ": " << read.damage;
    }
}

// Members are initialised in declaration order, so home exists before store is computed from it.
// home is also destroyed after fake.
class StartupStoreFileTest : public ::testing::Test {
protected:
    test::TempHome home;
    test::FakePlatformScope fake;
    std::filesystem::path store = home.root() / "startup.dat";

    // Gives the names in list order, so comparisons also check ordering.
    static std::vector<std::string> names(const TStartupList& list) {
        std::vector<std::string> result;
        for (int i = 0; i < list.Count(); ++i)
            result.push_back(list.Items(i)->Name());
        return result;
    }
    // Copies the bytes unchanged into a std::string, the type readFile and writeFile deal in.
    static std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
};

// A missing store is not an error, and the item added earlier stays.
TEST_F(StartupStoreFileTest, MissingFileLeavesTheListAsItIs) {
    TStartupList list;
    list.Add(item("Kept", "/k", UserRun, true));
    EXPECT_EQ(list.LoadFromFile(store).outcome, TStoreLoadResult::Missing);
    EXPECT_EQ(names(list), std::vector<std::string>{"Kept"});
}

// The earlier item is dropped; the list holds exactly the file's three entries, in order.
TEST_F(StartupStoreFileTest, ReadingReplacesTheListInFileOrder) {
    test::writeFile(store, text(fixture("all-forms.dat")));
    TStartupList list;
    list.Add(item("Earlier", "/e", UserRun, true));
    EXPECT_EQ(list.LoadFromFile(store).outcome, TStoreLoadResult::Read);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0)->Name(), "App");
}

// The first file claims 2 entries but holds 1, so it is damaged with one item kept and is copied
// to .bad. The second claims 3 and ends in junk. Because .bad already exists, its copy goes to
// .bad.1, and the list again holds one item rather than two.
TEST_F(StartupStoreFileTest, DamagedFilesAreCopiedAsideWithoutOverwritingEarlierCopies) {
    const Bytes good = fixture("disabled-app.record");
    const std::string first = text(concat({int32(2), good}));
    const std::string second = text(concat({int32(3), good, bytesOf("junk")}));
    test::writeFile(store, first);
    TStartupList list;
    TStoreLoadResult result = list.LoadFromFile(store);
    EXPECT_EQ(result.outcome, TStoreLoadResult::Damaged);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(result.keptAside, home.root() / "startup.dat.bad");
    EXPECT_EQ(test::readFile(home.root() / "startup.dat.bad"), first);

    test::writeFile(store, second);
    result = list.LoadFromFile(store);
    EXPECT_EQ(result.keptAside, home.root() / "startup.dat.bad.1");
    EXPECT_EQ(test::readFile(home.root() / "startup.dat.bad"), first);
    EXPECT_EQ(test::readFile(home.root() / "startup.dat.bad.1"), second);
    EXPECT_EQ(list.Count(), 1);
}

// Neither a folder nor a pipe in the store's place is read (a pipe would block start-up), and
// what could not be read is never replaced: it may hold entries this list lacks.
TEST_F(StartupStoreFileTest, StoreThatIsNoFileLeavesTheListAsItIs) {
    // Each case makes the thing in the store's place. Loading must report Unreadable and keep the
    // list, saving must refuse, and the thing's file type must stay unchanged.
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"folder", [&] { std::filesystem::create_directories(store); }},
#ifndef _WIN32 // Windows has no pipes in the file system's folders
        {"pipe", [&] { ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0); }},
#endif
    };
    for (const auto& [what, make] : cases) {
        // Clears whatever the previous case left at the store's path.
        std::filesystem::remove_all(store);
        make();
        const auto kind = std::filesystem::status(store).type();
        TStartupList list;
        list.Add(item("Kept", "/k", UserRun, true));
        EXPECT_EQ(list.LoadFromFile(store).outcome, TStoreLoadResult::Unreadable) << what;
        EXPECT_EQ(list.Count(), 1) << what;
        const TStoreSaveResult saved = list.SaveToFile(store);
        EXPECT_FALSE(saved.saved) << what;
        EXPECT_NE(saved.problem.find("could not be read"), std::string::npos) << saved.problem;
        EXPECT_EQ(std::filesystem::status(store).type(), kind) << what;
    }
}

// The existing 0640 mode must survive the replacement, and the folder must end up holding only the
// store and its lock.
TEST_F(StartupStoreFileTest, SavingReplacesTheFileAndLeavesNoTemporaryBehind) {
    test::writeFile(store, "old contents");
    std::filesystem::permissions(store, std::filesystem::perms(0640));
    TStartupList list;
    list.Add(item("App", "C:\\app.exe", UserRun, false));
    const TStoreSaveResult result = list.SaveToFile(store);
    EXPECT_TRUE(result.saved) << result.problem;
    EXPECT_EQ(test::readFile(store), text(fixture("one-disabled.dat")));
#ifndef _WIN32 // Windows has no such modes: only a read-only attribute
    EXPECT_EQ(std::filesystem::status(store).permissions(), std::filesystem::perms(0640));
#endif
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(home.root()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    // The lock file stays: it serialises the saves of several copies.
    EXPECT_EQ(files, (std::vector<std::string>{"startup.dat", "startup.dat.lock"}));
}

#ifndef _WIN32 // this C++ runtime makes no symbolic links on Windows
// A store kept elsewhere through a symbolic link (a dotfiles setup) stays a link.
TEST_F(StartupStoreFileTest, SavingThroughALinkReplacesTheFileItNames) {
    // The link must still be a link after the save, while the file it names gets the new bytes and
    // keeps its 0640 mode.
    const std::filesystem::path kept = home.root() / "dotfiles" / "startup.dat";
    test::writeFile(kept, "old contents");
    std::filesystem::permissions(kept, std::filesystem::perms(0640));
    std::filesystem::create_symlink(kept, store);
    TStartupList list;
    list.Add(item("App", "C:\\app.exe", UserRun, false));
    ASSERT_TRUE(list.SaveToFile(store).saved);
    EXPECT_TRUE(std::filesystem::is_symlink(store));
    EXPECT_EQ(test::readFile(kept), text(fixture("one-disabled.dat")));
    EXPECT_EQ(std::filesystem::status(kept).permissions(), std::filesystem::perms(0640));
}
#endif

// These names follow the pattern of a dot, the store's name, a dot, and a suffix; a save deletes
// such leftovers.
TEST_F(StartupStoreFileTest, SavingRemovesWhatKilledSavesLeftBehind) {
    for (const char* name : {".startup.dat.a1B2c3", ".startup.dat.Zz9Zz9"})
        test::writeFile(home.root() / name, "partial");
    TStartupList list;
    ASSERT_TRUE(list.SaveToFile(store).saved);
    EXPECT_FALSE(std::filesystem::exists(home.root() / ".startup.dat.a1B2c3"));
    EXPECT_FALSE(std::filesystem::exists(home.root() / ".startup.dat.Zz9Zz9"));
}

#ifndef _WIN32 // a small file system of its own, and a file size limit: both POSIX
// On a disk that is full, then read-only: the saved store stays as it was and the next save,
// with room again, keeps every entry.
TEST_F(StartupStoreFileTest, FullOrReadOnlyDiskKeepsTheSavedStore) {
    // This is skipped where no small file system can be made.
    test::SmallDisk disk{home.root() / "portable"};
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    const std::filesystem::path onDisk = home.root() / "portable" / "startup.dat";
    TStartupList list;
    list.Add(item("Kept", "/usr/bin/kept", UserRun, false));
    // A saved store of one entry is the baseline every failed save must leave intact.
    ASSERT_TRUE(list.SaveToFile(onDisk).saved);
    const std::string before = test::readFile(onDisk);
    for (int i = 0; i < 100; ++i)
        list.Add(item("App" + std::to_string(i), "/usr/bin/app", UserRun, false));
    // With the disk full, the 101-entry store cannot be written, and the one-entry file stays byte
    // for byte.
    disk.fill();
    EXPECT_FALSE(list.SaveToFile(onDisk).saved);
    EXPECT_EQ(test::readFile(onDisk), before);
    disk.free();
    // Read-only is tried only where the disk supports it; otherwise the test goes straight to the
    // final save.
    if (disk.canBeReadOnly()) {
        disk.readOnly();
        const TStoreSaveResult refused = list.SaveToFile(onDisk);
        EXPECT_FALSE(refused.saved);
        EXPECT_FALSE(refused.problem.empty());
        EXPECT_EQ(test::readFile(onDisk), before);
        disk.writable();
    }
    // With room again, the full list saves, and reading it back gives 1 + 100 = 101 entries.
    ASSERT_TRUE(list.SaveToFile(onDisk).saved);
    TStartupList read;
    read.LoadFromFile(onDisk);
    EXPECT_EQ(read.Count(), 101);
}

// A write that fails half-way (a full disk; here the file size limit) leaves the old file whole.
TEST_F(StartupStoreFileTest, FailedSaveKeepsTheOldFileAndSaysWhy) {
    test::writeFile(store, "old contents");
    TStartupList list;
    for (int i = 0; i < 100; ++i)
        list.Add(item("App" + std::to_string(i), "/usr/bin/app", UserRun, false));

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default, exceeding RLIMIT_FSIZE raises SIGXFSZ, which ends the process. Ignoring it makes
    // the write fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The limit is 512 bytes: enough for "old contents" but far below 100 records, so the write
    // fails part-way.
    small.rlim_cur = 512;
    setrlimit(RLIMIT_FSIZE, &small);
    const TStoreSaveResult result = list.SaveToFile(store);
    // Both the limit and the handler are restored before the checks, so later file operations in
    // the test work normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(result.saved);
    EXPECT_NE(result.problem.find("cannot write"), std::string::npos) << result.problem;
    EXPECT_EQ(test::readFile(store), "old contents");
    // Apart from the lock, no name containing "startup.dat." may remain, which covers both
    // temporaries and .bad copies.
    for (const auto& entry : std::filesystem::directory_iterator(home.root()))
        if (entry.path().filename() != "startup.dat.lock") {
            EXPECT_EQ(entry.path().filename().string().find("startup.dat."), std::string::npos)
                << entry.path();
        }
}
#endif

// The portable folder does not exist yet, so the store goes in the data folder. Once the folder
// exists beside the program, the store moves there.
TEST_F(StartupStoreFileTest, StoreLivesInTheProgramFolderWhenWritableElseInTheDataFolder) {
    fake->fakeSystem().program = home.root() / "portable" / "brenvik";
    EXPECT_EQ(startupStorePath(), home.data() / "brenvik" / "startup.dat");
    std::filesystem::create_directories(home.root() / "portable");
    EXPECT_EQ(startupStorePath(), home.root() / "portable" / "startup.dat");
}

// Saving an empty list to the default path must create the missing data folder; the file holds
// just a zero count.
TEST_F(StartupStoreFileTest, SavingCreatesTheDataFolder) {
    TStartupList list;
    const std::filesystem::path path = startupStorePath();
    EXPECT_TRUE(list.SaveToFile(path).saved);
    EXPECT_EQ(test::readFile(path), std::string(4, '\0'));
}

// Two copies of the program read the same store; one saves a change, then the other saves. The
// second save takes in what the first changed unless it changed the same entry itself.
TEST_F(StartupStoreFileTest, SaveMergesWhatAnotherCopySavedMeanwhile) {
    using Change = std::function<void(TStartupList&)>;
    // Returns the first item with that name, or null. The changes below assume the name is
    // present.
    const auto find = [](TStartupList& list, const std::string& name) {
        for (int i = 0; i < list.Count(); ++i)
            if (list.Items(i)->Name() == name)
                return list.Items(i);
        return static_cast<TStartupItem*>(nullptr);
    };
    // Each change is built here but run later, against whichever list the case applies it to.
    const auto flag = [&](const std::string& name, bool enabled) -> Change {
        return [=](TStartupList& list) { find(list, name)->SetEnabled(enabled); };
    };
    const auto remove = [&](const std::string& name) -> Change {
        return [=](TStartupList& list) { list.Remove(find(list, name)); };
    };
    const Change nothing = [](TStartupList&) {};
    const Change addS = [](TStartupList& list) { list.Add(item("S", "/s", UserRun, false)); };
    // first runs on one copy and is saved; second runs on the other copy and is saved after it.
    // stored lists the name and enabled pairs in the order a fresh load gives.
    struct Case {
        std::string what;
        Change first;  // saved first
        Change second; // saved last
        std::vector<std::pair<std::string, bool>> stored;
    };
    // Before: P active, Q and R disabled.
    const std::vector<Case> cases{
        {"other disabled", flag("P", false), nothing, {{"P", false}, {"Q", false}, {"R", false}}},
        {"other enabled", flag("Q", true), nothing, {{"P", true}, {"Q", true}, {"R", false}}},
        {"other deleted", remove("R"), nothing, {{"P", true}, {"Q", false}}},
        {"other added", addS, nothing, {{"P", true}, {"Q", false}, {"R", false}, {"S", false}}},
        {"each its own",
         flag("P", false),
         flag("Q", true),
         {{"P", false}, {"Q", true}, {"R", false}}},
        {"both changed one",
         flag("Q", true),
         flag("Q", true),
         {{"P", true}, {"Q", true}, {"R", false}}},
        {"deleted here, enabled there", flag("Q", true), remove("Q"), {{"P", true}, {"R", false}}},
        // A disabled entry has no value to be listed by again: it is never lost.
        {"deleted here, disabled there",
         flag("P", false),
         remove("P"),
         {{"Q", false}, {"R", false}, {"P", false}}},
    };
    // Each case rebuilds the same three-entry store, so the cases do not affect each other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            TStartupList before;
            before.Add(item("P", "/p", UserRun, true));
            before.Add(item("Q", "/q", UserRun, false));
            before.Add(item("R", "/r", UserRun, false));
            ASSERT_TRUE(before.SaveToFile(store).saved);
        }
        TStartupList first;
        TStartupList second;
        first.LoadFromFile(store);
        second.LoadFromFile(store);
        c.first(first);
        // Nothing changed on disk since this copy loaded, so there is nothing to merge.
        EXPECT_FALSE(first.SaveToFile(store).merged);
        c.second(second);
        // The file changed after this copy loaded, so the save merges even when this copy changed
        // nothing.
        EXPECT_TRUE(second.SaveToFile(store).merged);
        TStartupList stored;
        stored.LoadFromFile(store);
        // The order is checked too: an added S ends up last, and a P kept after deletion is
        // appended at the end.
        std::vector<std::pair<std::string, bool>> entries;
        for (int i = 0; i < stored.Count(); ++i)
            entries.emplace_back(stored.Items(i)->Name(), stored.Items(i)->Enabled());
        EXPECT_EQ(entries, c.stored);
    }
}

} // namespace
} // namespace brenvik
