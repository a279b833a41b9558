/*
 * Turns a finished wash into a WashReport and renders it two ways: as one notification sentence
 * and as an ordered JSON object, which the wash log stores one per line. washReportOf copies the
 * worker's figures and stamps the end time. The change accessors subtract the before and after
 * snapshots as signed 64-bit numbers, and both renderings read those same accessors. Numbers are
 * formatted through std::to_chars, so the output does not depend on the C locale.
 */
#include "memory/WashReport.h"

#include "common/FileUtils.h"
#include "memory/RelThrd.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace brenvik {

namespace {

// One binary megabyte, 1048576 bytes: the smallest cache or swap change the notification mentions,
// so smaller noise stays out of the sentence.
constexpr std::int64_t Megabyte = 1 << 20;

// Both counters are cast before subtracting, so a fall gives a negative number instead of wrapping
// around as unsigned subtraction would; e.g. 300 MB after 500 MB gives -200 MB.
std::int64_t diff(std::uint64_t later, std::uint64_t earlier) {
    return static_cast<std::int64_t>(later) - static_cast<std::int64_t>(earlier);
}

std::int64_t swapUsed(const platform::MemoryStatus& status) {
    return static_cast<std::int64_t>(status.swapTotal) - static_cast<std::int64_t>(status.swapFree);
}

// FormatSize is given the magnitude and the sign is written in front of it, so a zero change reads
// with a "+".
std::string signedSize(std::int64_t bytes) {
    const char* sign = bytes < 0 ? "-" : "+";
    return sign + FormatSize(static_cast<double>(bytes < 0 ? -bytes : bytes), false);
}

// Fixed notation without regard to the C locale, which the interface may have switched.
std::string fixed(double value, int decimals) {
    char text[64];
    // A non-finite duration is written as zero rather than as whatever to_chars would print for
    // infinity or NaN.
    const auto end = std::to_chars(text, text + sizeof text, std::isfinite(value) ? value : 0.0,
                                   std::chars_format::fixed, decimals)
                         .ptr;
    return std::string(text, end);
}

// E.g. 1.06 becomes "1.1", and its point is then swapped for the user's separator.
std::string oneDecimal(double value) {
    std::string result = fixed(value, 1);
    // The user's decimal separator, as every other figure of the program shows it.
    const auto point = result.find('.');
    if (point != std::string::npos)
        result.replace(point, 1, UserDecimalSeparator());
    return result;
}

// Swap goes into the JSON as the amount in use, derived from total and free, next to the three
// physical figures.
nlohmann::ordered_json statusJson(const platform::MemoryStatus& status) {
    return {{"free", status.freePhys},
            {"available", status.availPhys},
            {"cache", status.cached},
            {"swapUsed", swapUsed(status)}};
}

} // namespace

std::int64_t WashReport::cacheReleased() const {
    return diff(before.cached, after.cached);
}
std::int64_t WashReport::freeChange() const {
    return diff(after.freePhys, before.freePhys);
}
std::int64_t WashReport::availableChange() const {
    return diff(after.availPhys, before.availPhys);
}
std::int64_t WashReport::swapChange() const {
    return swapUsed(after) - swapUsed(before);
}

WashReport washReportOf(const WashResult& result) {
    WashReport report;
    // The end time is taken when the report is built, in whole seconds since the epoch.
    report.endedAt = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    report.requested = result.requested;
    report.obtained = result.obtained;
    switch (result.stop) {
    case WashStop::Completed:
        report.stop = WashReport::Stop::Completed;
        break;
    case WashStop::Cancelled:
        report.stop = WashReport::Stop::Cancelled;
        break;
    case WashStop::Reserve:
        report.stop = WashReport::Stop::Reserve;
        break;
    case WashStop::Failed:
        report.stop = WashReport::Stop::Failed;
        break;
    }
    report.seconds = result.seconds();
    report.before = result.before;
    report.peak = result.peak;
    report.after = result.after;
    return report;
}

const char* washStopKey(WashReport::Stop stop) {
    switch (stop) {
    case WashReport::Stop::Completed:
        return "completed";
    case WashReport::Stop::Cancelled:
        return "cancelled";
    case WashReport::Stop::Reserve:
        return "reserve";
    case WashReport::Stop::Failed:
        return "failed";
    }
    // Reached only for a value outside the four enumerators, which falls back to the completed
    // key.
    return "completed";
}

std::string washReportText(const WashReport& report) {
    const std::string seconds = oneDecimal(report.seconds);
    const std::string obtained = std::to_string(report.obtained);
    const std::string requested = std::to_string(report.requested);
    std::string text;
    switch (report.stop) {
    case WashReport::Stop::Completed:
        text = "Washed " + obtained + " MB in " + seconds + " s";
        break;
    case WashReport::Stop::Cancelled:
        text = "Wash cancelled after " + obtained + " of " + requested + " MB (" + seconds + " s)";
        break;
    case WashReport::Stop::Reserve:
        text = "Washed " + obtained + " of " + requested + " MB in " + seconds +
               " s, stopped to keep a safety reserve free";
        break;
    case WashReport::Stop::Failed:
        text = "Washed " + obtained + " of " + requested + " MB in " + seconds +
               " s, the system gave no more memory";
        break;
    }
    // Effects follow the headline, the first after an em dash and the rest after commas. Cache is
    // named only when it shrank by at least a megabyte, and swap only when it grew by that much.
    // Available memory is named only when some blocks were taken, and always with its sign.
    std::string effects;
    const auto add = [&effects](const std::string& part) {
        effects += effects.empty() ? " \u2014 " : ", ";
        effects += part;
    };
    if (report.cacheReleased() >= Megabyte)
        add(FormatSize(static_cast<double>(report.cacheReleased()), false) + " of cache released");
    if (report.swapChange() >= Megabyte)
        add(FormatSize(static_cast<double>(report.swapChange()), false) + " moved to swap");
    if (report.obtained > 0)
        add("available memory " + signedSize(report.availableChange()));
    return text + effects;
}

nlohmann::ordered_json washReportDocument(const WashReport& report) {
    // Milliseconds are all a wash's duration tells; the log keeps no more digits than that.
    const double seconds =
        std::isfinite(report.seconds) ? std::round(report.seconds * 1000) / 1000 : 0;
    // ordered_json keeps the keys in this order in the output; e.g. 1.23456 seconds is stored as
    // 1.235.
    return {{"endedAt", report.endedAt},
            {"requestedMB", report.requested},
            {"obtainedMB", report.obtained},
            {"stop", washStopKey(report.stop)},
            {"seconds", seconds},
            {"before", statusJson(report.before)},
            {"peak", statusJson(report.peak)},
            {"after", statusJson(report.after)},
            {"cacheReleased", report.cacheReleased()},
            {"freeChange", report.freeChange()},
            {"availableChange", report.availableChange()},
            {"swapChange", report.swapChange()}};
}

// dump() without an indent writes no line breaks, and the log's one-report-per-line reading needs
// that.
std::string washReportJson(const WashReport& report) {
    return washReportDocument(report).dump();
}

} // namespace brenvik
