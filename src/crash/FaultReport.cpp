/*
 * Builds a plain-text fault report and saves it as a new file in a per-user reports folder.
 * composeReport writes the fault's type, message and stack frames first, then the loaded modules,
 * threads, process count and system figures. Several sections have their own size caps, and the
 * whole text is cut to MaxReportBytes with a marker. writeReport is meant to be called with the
 * text composeReport returns. It names the file from the fault time, process id and a serial
 * through formatReportName, refuses to overwrite an existing name, and then removes the oldest
 * reports beyond MaxReportsKept.
 */
#include "crash/FaultReport.h"

#include "crash/ProcessSnapshot.h"
#include "crash/StackTrace.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/SystemStatus.h"
#include "platform/ThisProcess.h"
#include "platform/XdgPaths.h"

#include <algorithm>
#include <ctime>
#include <sstream>

namespace brenvik::crash {

namespace {

// Counts each entry with its two-space indent and newline, so the module section's body stays
// within 64 KiB.
constexpr std::size_t MaxModuleBytes = 64 * 1024;
constexpr std::size_t MaxThreadsListed = 256;
const char* const Truncated = "\n[report truncated]\n";

// The 64-byte buffer is enough for a timestamp in this format, which holds about 25 characters.
std::string localTime(std::chrono::system_clock::time_point when) {
    const std::tm parts = localParts(std::chrono::system_clock::to_time_t(when));
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &parts);
    return text;
}

// Stops at the first entry that would push the total past MaxModuleBytes, and prints a marker line
// instead. An entry that alone exceeds the cap ends the list at that point.
void appendModules(std::ostringstream& out) {
    std::size_t written = 0;
    for (const std::string& line : moduleLines()) {
        const std::string entry = "  " + line + '\n';
        if (written + entry.size() > MaxModuleBytes) {
            out << "  [more modules left out]\n";
            return;
        }
        out << entry;
        written += entry.size();
    }
}

void appendThreads(std::ostringstream& out) {
    const std::vector<std::string> lines = threadLines();
    // Prints the full count even when the list is cut. For example, 300 threads give "Threads
    // (300):", then 256 lines, then the marker.
    out << "Threads (" << lines.size() << "):\n";
    for (std::size_t i = 0; i < lines.size() && i < MaxThreadsListed; ++i)
        out << "  " << lines[i] << '\n';
    if (lines.size() > MaxThreadsListed)
        out << "  [more threads left out]\n";
}

std::string megabytes(std::uint64_t bytes) {
    // Shifting by 20 divides by 1,048,576 and rounds down: 1,610,612,736 bytes gives "1536 MB",
    // and anything under 1 MiB shows as "0 MB".
    return std::to_string(bytes >> 20) + " MB";
}

void appendSystem(std::ostringstream& out) {
    out << "System:\n";
    // Leaves the kernel line out when the description is empty.
    if (const std::string kernel = platform::kernelDescription(); !kernel.empty())
        out << "  Kernel: " << kernel << '\n';
    out << "  Distribution: " << distribution() << '\n';
    const platform::MemoryStatus memory = platform::current().system->memoryStatus();
    out << "  Physical memory: " << megabytes(memory.totalPhys) << " total, "
        << megabytes(memory.availPhys) << " available\n";
    out << "  Commit limit: " << megabytes(memory.totalPageFile) << " total, "
        << megabytes(memory.availPageFile) << " available\n";
    out << "  Swap: " << megabytes(memory.swapTotal) << " total, " << megabytes(memory.swapFree)
        << " free\n";
    out << "  Processors: " << platform::current().system->processorCount() << '\n';
}

// Collects digits least significant first, pads with zeros up to `width`, then copies them out in
// reverse. Value 7 with width 2 gives "07", and 2024 with width 2 stays "2024", because width is a
// minimum. At `end` the remaining low digits are dropped, and no terminator is written.
void appendDecimal(char*& cursor, const char* end, unsigned long long value, int width) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < 24);
    while (count < width && count < 24)
        digits[count++] = '0';
    while (count > 0 && cursor < end)
        *cursor++ = digits[--count];
}

// Copies up to the NUL or `end`, whichever comes first. It writes no terminator; the caller adds
// one.
void appendText(char*& cursor, const char* end, const char* text) {
    while (*text != '\0' && cursor < end)
        *cursor++ = *text++;
}

} // namespace

std::string composeReport(const FaultDescription& fault,
                          std::chrono::system_clock::time_point when) {
    std::ostringstream out;
    out << "Brenvik error report\n";
    out << "Time: " << localTime(when) << '\n';
    out << "Program: Brenvik " << BRENVIK_VERSION << " ("
        << platform::current().system->programPath().string() << "), process "
        << platform::thisProcessId() << '\n';
    out << "Thread: " << platform::thisThreadId() << '\n';
    out << "Exception: " << fault.typeName << '\n';
    std::string message = fault.message;
    // A long message keeps its first MaxMessageBytes bytes, so the line can exceed that cap by the
    // length of the suffix.
    if (message.size() > MaxMessageBytes)
        message = message.substr(0, MaxMessageBytes) + " [message truncated]";
    out << "Message: " << message << "\n\n";

    out << (fault.framesFromThrow ? "Stack trace (where it was thrown):\n"
                                  : "Stack trace (where it was handled):\n");
    for (const std::string& line : describeFrames(fault.frames))
        out << "  " << line << '\n';
    // describeFrames yields nothing for an empty list, so the section would otherwise have no
    // lines at all.
    if (fault.frames.empty())
        out << "  [no frames]\n";
    out << '\n';

    out << "Modules:\n";
    appendModules(out);
    out << '\n';
    appendThreads(out);
    out << "\nProcesses: " << processCount() << "\n\n";
    appendSystem(out);

    std::string text = out.str();
    // The cut leaves room for the marker, so a trimmed report is exactly MaxReportBytes long
    // including it.
    if (text.size() > MaxReportBytes) {
        const std::size_t marker = std::char_traits<char>::length(Truncated);
        text.resize(MaxReportBytes - marker);
        text += Truncated;
    }
    return text;
}

std::filesystem::path reportsFolder() {
    return platform::xdg::appStateDir() / "reports";
}

// Writes "report-YYYYMMDD-HHMMSS-PID-SERIAL.txt" into `out`. Output is always NUL-terminated when
// size is nonzero, and silently cut when the buffer is short. The date is computed from epoch
// seconds with no time zone, so it is UTC, while the report's Time line is local.
void formatReportName(char* out, std::size_t size, long long epochSeconds, long pid,
                      unsigned serial) {
    if (size == 0)
        return;
    char* cursor = out;
    // `end` leaves one byte free for the terminator written at the close.
    const char* end = out + size - 1;
    // Civil date from days since 1970 (proleptic Gregorian), without the C library's time calls.
    long long days = epochSeconds / 86400;
    // `%` keeps the dividend's sign, so -1 seconds first gives days 0 and secondOfDay -1. The fix
    // below turns that into day -1 at 86399 seconds, which is 1969-12-31 23:59:59.
    long long secondOfDay = epochSeconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // Counts days from 0000-03-01 instead of 1970-01-01, 719468 days earlier. Years then start in
    // March, so a leap day falls at the end of a year.
    days += 719468;
    // An era is 400 years, or 146097 days. Subtracting 146096 makes the division round down for
    // negative day counts.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    // Removes the leap days so the quotient is the year within the era (0 to 399). For epoch 0:
    // dayOfEra is 135080 and yearOfEra is (135080 - 92 + 3 - 0) / 365 = 369.
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month 0 is March and 11 is February. 153 is the day count of each five-month stretch; for
    // epoch 0, dayOfYear 306 gives monthIndex 10.
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February belong to the next calendar year. For epoch 0 this gives 369 + 1600 + 1
    // = 1970, with month 1 and day 1.
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    appendText(cursor, end, "report-");
    appendDecimal(cursor, end, static_cast<unsigned long long>(year), 4);
    appendDecimal(cursor, end, static_cast<unsigned long long>(month), 2);
    appendDecimal(cursor, end, static_cast<unsigned long long>(day), 2);
    appendText(cursor, end, "-");
    appendDecimal(cursor, end, static_cast<unsigned long long>(secondOfDay / 3600), 2);
    appendDecimal(cursor, end, static_cast<unsigned long long>(secondOfDay / 60 % 60), 2);
    appendDecimal(cursor, end, static_cast<unsigned long long>(secondOfDay % 60), 2);
    appendText(cursor, end, "-");
    appendDecimal(cursor, end, static_cast<unsigned long long>(pid), 1);
    appendText(cursor, end, "-");
    appendDecimal(cursor, end, serial, 1);
    appendText(cursor, end, ".txt");
    *cursor = '\0';
}

namespace {

// Removes the oldest reports so that the folder holds at most MaxReportsKept; `kept` stays.
void removeOldReports(const std::filesystem::path& folder, const std::filesystem::path& kept) {
    struct Report {
        std::filesystem::file_time_type written;
        std::filesystem::path path;
    };
    std::vector<Report> reports;
    std::error_code error;
    // If the folder cannot be opened, the loop runs zero times and nothing is removed. Files whose
    // write time cannot be read are skipped, so they are never removed.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("report-", 0) != 0 || entry.path().extension() != ".txt")
            continue;
        std::error_code timeError;
        const auto written = entry.last_write_time(timeError);
        if (!timeError)
            reports.push_back({written, entry.path()});
    }
    // Sorting and removal happen only when there are more than MaxReportsKept reports.
    if (reports.size() <= MaxReportsKept)
        return;
    // Newest first; the same time is told apart by the name, whose serial grows.
    std::sort(reports.begin(), reports.end(), [](const Report& a, const Report& b) {
        if (a.written != b.written)
            return a.written > b.written;
        const std::string x = a.path.filename().string(), y = b.path.filename().string();
        // Comparing length before text orders serials numerically: "...-10.txt" is longer than
        // "...-9.txt", so it ranks as newer.
        return x.size() != y.size() ? x.size() > y.size() : x > y;
    });
    // Everything after the newest MaxReportsKept is removed except `kept`, so the folder may hold
    // one extra file. Removal errors are ignored.
    for (std::size_t i = MaxReportsKept; i < reports.size(); ++i)
        if (reports[i].path != kept)
            std::filesystem::remove(reports[i].path, error);
}

} // namespace

// Returns an empty path when the folder cannot be created or no file could be written.
std::filesystem::path writeReport(const std::string& text,
                                  std::chrono::system_clock::time_point when) {
    const std::filesystem::path folder = reportsFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error))
        return {};
    // Replaces the folder's permissions with owner read, write and execute only. A failure here is
    // ignored.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);

    // Written whole before it gets its name, and never over an earlier report.
    const long long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    std::filesystem::path written;
    // Tries serials 1 to 1000. A file_exists error moves on to the next serial, and any other
    // failure ends the attempts.
    for (unsigned serial = 1; serial <= 1000 && written.empty(); ++serial) {
        char name[96];
        formatReportName(name, sizeof name, seconds, static_cast<long>(platform::thisProcessId()),
                         serial);
        const std::filesystem::path target = folder / name;
        if (platform::writeNewFile(target, text, platform::FileMode{}, error))
            written = target;
        else if (error != std::errc::file_exists)
            break;
    }
    // Old reports are pruned only after a successful write, and the new file is passed in so it
    // survives.
    if (!written.empty())
        removeOldReports(folder, written);
    return written;
}

} // namespace brenvik::crash
