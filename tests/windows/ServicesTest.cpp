// The Windows services against the system itself (under Wine in CI): each answers as the
// interfaces promise, and what it reports agrees with what the system's own calls say.

#include "platform/BlockAllocator.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/ProcessTable.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "platform/SystemStatus.h"
#include "support/TempHome.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

// Last: its macros would otherwise rewrite the declarations above.
#include <windows.h>

namespace {
// Out here, the macro's HKEY is the system's handle type rather than the program's key number.
const HKEY SystemCurrentUser = HKEY_CURRENT_USER;
} // namespace

namespace brenvik::platform {
namespace {

namespace fs = std::filesystem;

// One platform object is shared by every test in this file; the fixture and the tests take
// references to its members rather than building their own.
std::unique_ptr<Platform> windows = makeWindowsPlatform();

// A key of the test's own under HKEY_CURRENT_USER, removed after each test.
class RegistryTest : public ::testing::Test {
protected:
    // The same key as the wide literal in TearDown and in the system calls below, so these must
    // stay in step or cleanup removes a different key.
    static constexpr const char* Path = "Software\\Orlevo\\BrenvikTest";
    void TearDown() override {
        // Deletes the key and everything under it, Sub included, through the system itself, so
        // cleanup does not depend on the service under test; the result is not checked, so a key
        // that is already gone is ignored.
        RegDeleteTreeW(SystemCurrentUser, L"Software\\Orlevo\\BrenvikTest");
    }
    Registry& registry = *windows->registry;
    // The root as the service takes it, a plain number, where SystemCurrentUser is the system's
    // handle.
    static constexpr std::uint32_t CurrentUser = 0x80000001u;
};

TEST_F(RegistryTest, ValuesOfEveryTypeComeBackAsWritten) {
    std::uint32_t key = 0;
    // Opening without create must fail first, which shows no earlier test left the key behind; the
    // second call creates it.
    ASSERT_EQ(registry.openKey(CurrentUser, Path, false, key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(registry.openKey(CurrentUser, Path, true, key), ERROR_SUCCESS);
    // One value of each kind: a number, non-ASCII UTF-8 in both a name and its data, an expandable
    // string, an empty string, and raw bytes that include zero.
    const std::vector<std::pair<std::string, RegValue>> values{
        {"Word", RegValue::dword(0xDEADBEEF)},
        {"Text \xC3\xA4\xE2\x82\xAC", RegValue::string("C:\\Program Files\\B\xC3\xA4r\\b.exe")},
        {"Expand", RegValue::string("%SystemRoot%\\x", REG_EXPAND_SZ)},
        {"Empty", RegValue::string("")},
        {"Blob", RegValue::binary(REG_BINARY, {0, 1, 0xFF})},
    };
    for (const auto& [name, value] : values)
        EXPECT_EQ(registry.setValue(key, name, value), ERROR_SUCCESS) << name;
    // All reads come after all writes, so a later write that clobbered an earlier value would show
    // here.
    for (const auto& [name, value] : values) {
        RegValue read;
        EXPECT_EQ(registry.queryValue(key, name, read), ERROR_SUCCESS) << name;
        EXPECT_EQ(read, value) << name;
    }
    std::vector<std::string> names;
    ASSERT_EQ(registry.valueNames(key, names), ERROR_SUCCESS);
    // Only the count is checked, since the order in which names are listed is not compared.
    EXPECT_EQ(names.size(), values.size());
    EXPECT_EQ(registry.deleteValue(key, "Word"), ERROR_SUCCESS);
    RegValue gone;
    // After the delete, both a read and a second delete report the value as not found.
    EXPECT_EQ(registry.queryValue(key, "Word", gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry.deleteValue(key, "Word"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry.closeKey(key), ERROR_SUCCESS);
    // A closed key number is no longer valid, so closing it twice is refused.
    EXPECT_EQ(registry.closeKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, TheSystemSeesWhatTheServiceWroteAndTheOtherWayRound) {
    std::uint32_t key = 0;
    ASSERT_EQ(registry.openKey(CurrentUser, Path, true, key), ERROR_SUCCESS);
    ASSERT_EQ(registry.setValue(key, "Mine", RegValue::dword(7)), ERROR_SUCCESS);
    DWORD number = 0;
    DWORD size = sizeof number;
    // RRF_RT_REG_DWORD makes the system's read fail unless the stored type is a DWORD, so the
    // service must have written that type as well as the number.
    EXPECT_EQ(RegGetValueW(SystemCurrentUser, L"Software\\Orlevo\\BrenvikTest", L"Mine",
                           RRF_RT_REG_DWORD, nullptr, &number, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 7u);
    const wchar_t text[] = L"from the system";
    // sizeof text counts the wide terminator, as REG_SZ data carries; the call also creates the
    // Sub key.
    ASSERT_EQ(RegSetKeyValueW(SystemCurrentUser, L"Software\\Orlevo\\BrenvikTest\\Sub", L"Theirs",
                              REG_SZ, text, sizeof text),
              ERROR_SUCCESS);
    std::vector<std::string> subKeys;
    ASSERT_EQ(registry.subKeyNames(key, subKeys), ERROR_SUCCESS);
    // The key the system just made is the only subkey the service lists.
    EXPECT_EQ(subKeys, std::vector<std::string>{"Sub"});
    std::uint32_t sub = 0;
    // The path has a doubled separator before Sub and a trailing one, and the open is expected to
    // succeed anyway.
    ASSERT_EQ(registry.openKey(CurrentUser, std::string(Path) + "\\\\Sub\\", false, sub),
              ERROR_SUCCESS);
    RegValue read;
    // The name is given in lower case though it was written as Theirs, so the lookup must ignore
    // case, as the system's registry does.
    EXPECT_EQ(registry.queryValue(sub, "theirs", read), ERROR_SUCCESS);
    // The wide text the system wrote comes back as UTF-8, without its terminator.
    EXPECT_EQ(read.text, "from the system");
    registry.closeKey(sub);
    registry.closeKey(key);
}

TEST_F(RegistryTest, UnknownRootsAndHandlesAreRefused) {
    std::uint32_t key = 0;
    // Numbers that are not known roots or handles the service gave out are refused with
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(registry.openKey(0x12345678u, Path, true, key), ERROR_INVALID_HANDLE);
    RegValue value;
    EXPECT_EQ(registry.queryValue(0x7777, "x", value), ERROR_INVALID_HANDLE);
    EXPECT_EQ(registry.setValue(0x7777, "x", RegValue::dword(1)), ERROR_INVALID_HANDLE);
}

TEST(WindowsSystem, MemoryAndClockAgreeWithTheSystem) {
    const MemoryStatus status = windows->system->memoryStatus();
    MEMORYSTATUSEX system{};
    system.dwLength = sizeof system;
    ASSERT_TRUE(GlobalMemoryStatusEx(&system));
    // Totals must match the system exactly; available amounts change from moment to moment, so
    // only their bounds are checked.
    EXPECT_EQ(status.totalPhys, system.ullTotalPhys);
    EXPECT_EQ(status.totalPageFile, system.ullTotalPageFile);
    EXPECT_LE(status.availPhys, status.totalPhys);
    EXPECT_LE(status.availPageFile, status.totalPageFile);
    // Reading the system clock before and after brackets the service's value, which allows for the
    // clock moving during the call.
    const auto before = GetTickCount64();
    const auto ticks = windows->system->tickCount();
    EXPECT_GE(ticks, before);
    EXPECT_LE(ticks, GetTickCount64());
}

TEST(WindowsSystem, VersionProcessorsAndProgramPath) {
    const OsVersionRecord version = windows->system->versionRecord();
    EXPECT_EQ(version.platformId, 2u); // the NT family
    EXPECT_TRUE(version.extended);
    EXPECT_GE(version.majorVersion, 5u);
    EXPECT_EQ(version.kernelVersion, 0u); // read on the 9x family only
    // Expects a 64-bit x86 host, so this fails on any other native architecture.
    EXPECT_EQ(version.nativeArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    const auto count = windows->system->processorCount();
    EXPECT_GE(count, 1u);
    const auto times = windows->system->processorTimes();
    // One entry for each processor that processorCount reports.
    ASSERT_EQ(times.size(), count);
    for (const ProcessorTimes& processor : times)
        EXPECT_GE(processor.kernel, processor.idle); // kernel time includes idle time
    const fs::path program = windows->system->programPath();
    // The test program's own file name, so programPath must name this running program.
    EXPECT_EQ(program.filename(), "windows_services_tests.exe");
    EXPECT_TRUE(fs::exists(program));
}

TEST(WindowsFolders, ShellFoldersAreTheSystemsFolders) {
    SpecialFolders& folders = *windows->folders;
    wchar_t windowsFolder[MAX_PATH];
    GetWindowsDirectoryW(windowsFolder, MAX_PATH);
    EXPECT_EQ(fs::path(folders.windowsDirectory()), fs::path(windowsFolder));
    // Fonts is expected directly under the Windows folder.
    EXPECT_EQ(fs::path(folders.shellFolder(ShellFolder::Fonts)), fs::path(windowsFolder) / "Fonts");
    // These folders depend on the user, so only that they are not empty is checked.
    for (const ShellFolder folder :
         {ShellFolder::Desktop, ShellFolder::AppData, ShellFolder::StartMenu, ShellFolder::SendTo})
        EXPECT_FALSE(folders.shellFolder(folder).empty()) << static_cast<int>(folder);
    EXPECT_FALSE(folders.systemDirectory().empty());
    EXPECT_FALSE(folders.programFilesDirectory().empty());
    // A path that does not exist gives an empty string, not its input back.
    EXPECT_EQ(folders.longPathName("C:\\no\\such\\folder"), "");
}

TEST(WindowsAllocator, BlocksAreWritableAndGoBackWhole) {
    BlockAllocator& allocator = *windows->allocator;
    std::vector<std::byte*> blocks;
    // Sixteen blocks are held at once, so each grant must be separate from the others still out.
    for (int i = 0; i < 16; ++i) {
        const BlockGrant grant = allocator.obtain();
        ASSERT_EQ(grant.refusal, BlockRefusal::None);
        // Writing all WashBlockSize bytes shows the whole block is usable, not just its start.
        std::fill_n(grant.block, WashBlockSize, std::byte{0});
        blocks.push_back(grant.block);
    }
    std::byte local{};
    // Neither a stack address nor an address inside a block is accepted, so release must match a
    // block's exact start.
    EXPECT_FALSE(allocator.release(&local));
    EXPECT_FALSE(allocator.release(blocks.front() + 4096)); // not the start of a block
    for (std::byte* block : blocks)
        EXPECT_TRUE(allocator.release(block));
    EXPECT_FALSE(allocator.release(blocks.front())); // given back already
}

// A child that waits until it is ended: the system's own "ping" to a number of rounds.
class ChildProcess {
public:
    ChildProcess() {
        // CreateProcessW may write to its command line, so this must be a writable array, not a
        // literal; 600 rounds keep ping running far longer than any test.
        wchar_t command[] = L"ping.exe -n 600 127.0.0.1";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                           nullptr, &startup, &info_))
            CloseHandle(info_.hThread);
    }
    ~ChildProcess() {
        // If CreateProcessW failed, info_ stays zeroed: the destructor does nothing and id()
        // returns 0, which the test checks.
        if (info_.hProcess) {
            // Ending the child here means a failed test leaves no ping running behind it.
            TerminateProcess(info_.hProcess, 1);
            CloseHandle(info_.hProcess);
        }
    }
    std::uint32_t id() const { return info_.dwProcessId; }
    HANDLE handle() const { return info_.hProcess; }

private:
    PROCESS_INFORMATION info_{};
};

// The pointer points into entries, so it is valid only while that vector lives; nullptr when no
// entry has the id.
const ProcessEntry* findIn(const std::vector<ProcessEntry>& entries, std::uint32_t id) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const ProcessEntry& entry) {
        return entry.processId == id;
    });
    return found == entries.end() ? nullptr : &*found;
}

// What system_probe.exe prints for `arguments`: the system's answer from another process.
std::string probe(const std::wstring& arguments) {
    // Inheritable, so that the child can receive the write end as its output.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0))
        return "no pipe";
    // Only the write end should reach the child; the read end stays with this process.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // Quoting keeps a probe path with spaces as one argument.
    std::wstring command = L"\"" + fs::path(SYSTEM_PROBE).wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info{};
    // TRUE for inheriting handles is what passes writeEnd to the child.
    const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    CloseHandle(writeEnd); // the child's copy is the last: its end ends the reads below
    std::string output;
    if (started) {
        char buffer[256];
        DWORD got = 0;
        // Reading stops when ReadFile fails or returns no bytes, which happens once the child
        // exits and the last write end closes.
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            output.append(buffer, got);
        // The wait comes after the reads, so a child blocked on a full pipe cannot hang this call.
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    CloseHandle(readEnd);
    // Failures come back as text, so a caller's string comparison fails with a readable message.
    return started ? output : "not started";
}

TEST(WindowsProcesses, ListsSetsAndEndsAChild) {
    ProcessTable& table = *windows->processes;
    ChildProcess child;
    // Zero means the child never started, and nothing below would mean anything.
    ASSERT_NE(child.id(), 0u);
    const auto entries = table.snapshot();
    const ProcessEntry* entry = findIn(entries, child.id());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->exeFile.ends_with("ping.exe")) << entry->exeFile;
    // The start time, together with the id, names the process in the calls below, so it must be
    // known.
    EXPECT_NE(entry->startTime, 0u);
    EXPECT_NE(findIn(entries, GetCurrentProcessId()), nullptr);
    EXPECT_EQ(table.modulePath(child.id()), entry->exeFile);
    EXPECT_GT(table.memoryUsage(child.id()), 0u);

    EXPECT_EQ(table.priorityClass(child.id()), NORMAL_PRIORITY_CLASS);
    // Id and start time match here, so the change is made.
    EXPECT_TRUE(table.setPriorityClass(child.id(), entry->startTime, IDLE_PRIORITY_CLASS));
    // Checked through this process's own handle, and through another process by means of the
    // probe.
    EXPECT_EQ(GetPriorityClass(child.handle()), static_cast<DWORD>(IDLE_PRIORITY_CLASS));
    EXPECT_EQ(probe(L"priority " + std::to_wstring(child.id())),
              "0x40\r\n"); // IDLE_PRIORITY_CLASS, in text mode
    // Another start time names another process: nothing changes.
    EXPECT_FALSE(table.setPriorityClass(child.id(), entry->startTime + 1, HIGH_PRIORITY_CLASS));
    // A wrong start time refuses ending the child as well; the priority stays IDLE rather than
    // HIGH.
    EXPECT_EQ(table.terminate(child.id(), entry->startTime + 1), ProcessTable::NoSuchProcess);
    EXPECT_EQ(GetPriorityClass(child.handle()), static_cast<DWORD>(IDLE_PRIORITY_CLASS));

    EXPECT_EQ(table.terminate(child.id(), entry->startTime), ProcessTable::Ended);
    // Gives the child up to ten seconds to exit after being ended.
    EXPECT_EQ(WaitForSingleObject(child.handle(), 10000), WAIT_OBJECT_0);
    // Once the child has ended, the same id and start time no longer name a process.
    EXPECT_EQ(table.terminate(child.id(), entry->startTime), ProcessTable::NoSuchProcess);
    // An id with no process behind it gives a priority class of 0.
    EXPECT_EQ(table.priorityClass(0xFFFFFFF0u), 0u);
}

TEST(WindowsProcesses, AnIconIsAnIcoFileInTheCacheMadeOnce) {
    // The temporary home whose cache() folder is where the icon is expected.
    test::TempHome home;
    ProcessTable& table = *windows->processes;
    // A program that carries icons of its own (on Windows every program has one, the default
    // one at least; Wine gives none to a program without).
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::string program = (fs::path(system) / "notepad.exe").string();
    const std::string icon = table.iconFor(program);
    ASSERT_FALSE(icon.empty());
    EXPECT_TRUE(fs::path(icon).native().starts_with(home.cache().native())) << icon;
    std::ifstream file(fs::path(icon), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // ICONDIR of an icon file with one image.
    EXPECT_EQ(bytes.str().substr(0, 6), std::string("\0\0\1\0\1\0", 6));
    // The file must be larger than the header and fixed parts, so image data is present.
    EXPECT_GT(bytes.str().size(), 6u + 16u + 40u);
    // A second call gives the same path: the icon is made once and reused.
    EXPECT_EQ(table.iconFor(program), icon);
    // A program that does not exist gives an empty string.
    EXPECT_EQ(table.iconFor((home.root() / "missing.exe").string()), "");
}

// Reads with the standard library rather than the service, as an independent reader, in binary so
// no line endings are changed.
std::string readByTheSystem(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WindowsFiles, AReplacementIsWholeAndKeepsNoOneOut) {
    test::TempHome home;
    const fs::path file = home.root() / "startup.dat";
    ASSERT_TRUE(replaceFile(file, "old", {}));
    std::error_code error;
    // The old version's stamp, kept to compare against the replacement's.
    const auto oldStamp = stampOf(file, error);
    const auto written = replaceFile(file, "new text", {});
    ASSERT_TRUE(written);
    EXPECT_EQ(written->readAll(100), "new text");
    EXPECT_EQ(readByTheSystem(file), "new text"); // the held result keeps no one out
    EXPECT_NE(written->stamp(), oldStamp);
    EXPECT_EQ(stampOf(file, error), written->stamp());
    // "new text" is 8 bytes against a limit of 3.
    EXPECT_EQ(readWholeFile(file, 3), std::nullopt); // over the limit
    EXPECT_FALSE(stampOf(home.root() / "missing", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    std::vector<std::string> names;
    // Only startup.dat is left, so neither replacement left a temporary file behind.
    for (const auto& entry : fs::directory_iterator(home.root()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"startup.dat"});
}

// A program that holds the file open (an editor; another copy reading it) keeps it from being
// replaced: the save fails with a reason, and the old file and nothing else is left.
TEST(WindowsFiles, AReplacementThatCannotGoInLeavesTheOldFile) {
    test::TempHome home;
    const fs::path file = home.root() / "startup.dat";
    ASSERT_TRUE(replaceFile(file, "old", {}));
    // The replacement must fail under both a read-only share and a share that allows reading,
    // writing and deleting.
    for (const DWORD sharing :
         {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        HANDLE held =
            CreateFileW(file.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        std::error_code error;
        EXPECT_FALSE(replaceFile(file, "new", {}, error));
        EXPECT_TRUE(error);
        CloseHandle(held);
        EXPECT_EQ(readByTheSystem(file), "old");
        // Still one entry: the failed replacement left no temporary file.
        EXPECT_EQ(std::distance(fs::directory_iterator(home.root()), fs::directory_iterator()), 1);
    }
}

TEST(WindowsFiles, DamagedFilesGoAsideWithoutOverwritingEarlierOnes) {
    test::TempHome home;
    const fs::path file = home.root() / "HKEY_CURRENT_USER.reg";
    // Each round writes a new damaged file and sets it aside; the suffix counts up, .bad then
    // .bad.1 then .bad.2, so no earlier one is overwritten.
    for (const std::string expected : {".bad", ".bad.1", ".bad.2"}) {
        ASSERT_TRUE(replaceFile(file, "damaged " + expected, {}));
        // The last round copies instead of moving, so the file itself stays.
        const fs::path aside = setAside(file, expected == ".bad.2" ? Aside::Copy : Aside::Move);
        EXPECT_EQ(aside.filename().string(), "HKEY_CURRENT_USER.reg" + expected);
        EXPECT_EQ(readByTheSystem(aside), "damaged " + expected);
    }
    EXPECT_TRUE(fs::exists(file)); // the copy kept it
    // A file that does not exist gives an empty path.
    EXPECT_EQ(setAside(home.root() / "missing", Aside::Move), fs::path());
}

TEST(WindowsFiles, TheLockKeepsASecondHolderWaiting) {
    test::TempHome home;
    const fs::path file = home.root() / "startup.dat";
    std::atomic<bool> released{false};
    std::atomic<bool> secondHadItEarly{false};
    // Held through unique_ptr so that reset() releases the lock at a chosen moment.
    auto first = std::make_unique<FileLock>(file);
    ASSERT_TRUE(*first);
    std::thread second([&] {
        // Blocks until the first lock is released.
        FileLock lock(file); // a lock on another handle, as another process takes it
        // True only if the lock was granted before the main thread set released.
        secondHadItEarly = !released;
    });
    Sleep(200); // the second holder's chance to get in too early
    // released is set before the first lock goes, so a second holder that waited correctly always
    // sees it true.
    released = true;
    first.reset();
    second.join();
    EXPECT_FALSE(secondHadItEarly);
    // The lock file stays after both holders are done; its name is the file's name plus .lock.
    EXPECT_TRUE(fs::exists(home.root() / "startup.dat.lock"));
}

TEST(WindowsFiles, AppendsAddToTheEnd) {
    test::TempHome home;
    const fs::path file = home.root() / "state" / "wash.log";
    // The state folder must exist before anything is appended to wash.log.
    ASSERT_TRUE(makePrivateFolders(file.parent_path()));
    EXPECT_TRUE(mayWriteIn(file.parent_path()));
    EXPECT_TRUE(appendToFile(file, "one\n", {}));
    EXPECT_TRUE(appendToFile(file, "two\n", {}));
    EXPECT_EQ(readByTheSystem(file), "one\ntwo\n");
    // The buffer starts with other text, to show that readWholeFileInto replaces its contents
    // rather than adding to them.
    std::string buffer = "reused";
    EXPECT_TRUE(readWholeFileInto(file, buffer));
    EXPECT_EQ(buffer, "one\ntwo\n");
}

} // namespace
} // namespace brenvik::platform
