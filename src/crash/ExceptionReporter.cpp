/*
 * Turns a caught exception into a written fault report and, when sending is on, offers that report
 * to the desktop mail program. describe rethrows the exception_ptr to learn its type name and
 * message, and takes frames from the throw trace when one exists or from the current stack
 * otherwise. handle writes the report, then passes a record with a copy of the default send
 * options to the notification, which may change them. It ends with the mail hand-off, and calls
 * the unsent notice only when that hand-off fails.
 */
#include "crash/ExceptionReporter.h"

#include "crash/FaultReport.h"
#include "crash/StackTrace.h"
#include "crash/ThrowTrace.h"
#include "platform/Platform.h"
#include "platform/SearchPath.h"
#include "platform/Shell.h"

#include <cctype>
#include <chrono>
#include <cxxabi.h>
#include <typeinfo>

namespace brenvik::crash {

namespace {

FaultDescription describe(std::exception_ptr error) {
    FaultDescription fault;
    const void* object = nullptr;
    const std::type_info* objectType = nullptr;
    // An empty exception_ptr still yields a report, typed "none", with frames taken here.
    if (!error) {
        fault.typeName = "none";
        fault.frames = captureFrames(2);
        return fault;
    }
    // Rethrowing is the only way to reach the object an exception_ptr holds; std::exception types
    // give their dynamic type and what().
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        fault.typeName = demangle(typeid(e).name());
        fault.message = e.what();
        // The most-derived object's address, with its dynamic type, is what throwTraceOf looks up.
        object = dynamic_cast<const void*>(&e);
        objectType = &typeid(e);
    } catch (...) {
        // Other thrown types, such as an int, have no what(); the runtime still names the type
        // being handled.
        const std::type_info* type = abi::__cxa_current_exception_type();
        fault.typeName = type != nullptr ? demangle(type->name()) : "unknown";
        fault.message = "Exception of type " + fault.typeName;
    }
    if (object != nullptr)
        fault.frames = throwTraceOf(object, *objectType);
    // Records whether the frames belong to the throw point; otherwise they are this reporter's own
    // stack.
    fault.framesFromThrow = !fault.frames.empty();
    if (!fault.framesFromThrow)
        fault.frames = captureFrames(2);
    return fault;
}

// Keeps letters, digits and / - _ . ~ and writes every other byte as % plus two uppercase hex
// digits, so a space becomes %20 and each byte of a multi-byte character is encoded on its own.
std::string percentEncoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

bool handOffToMail(const std::filesystem::path& report) {
    const std::filesystem::path mailer = platform::findExecutable("xdg-email");
    // No xdg-email on the search path means no hand-off, so the caller's unsent notice runs.
    if (mailer.empty())
        return false;
    // The same message "xdg-email --attach FILE ADDRESS" builds, as the one argument the shell
    // passes on.
    const std::string message = std::string("mailto:") + ReportAddress +
                                "?subject=" + percentEncoded("Brenvik error report") +
                                "&attach=" + percentEncoded(report.string());
    return platform::current().shell->execute("Open", mailer.string(), message);
}

std::filesystem::path ExceptionReporter::handle(std::exception_ptr error) noexcept {
    // Stays empty when the report could not be written, which the caller sees as the result.
    std::filesystem::path report;
    try {
        const auto now = std::chrono::system_clock::now();
        const FaultDescription fault = describe(error);
        report = writeReport(composeReport(fault, now), now);

        // A copy, so a notification changes the options for this fault only.
        SendOptions options = defaults_;
        ExceptionRecord record{error, fault.typeName, fault.message, &options};
        bool handled = false;
        if (notification_) {
            try {
                notification_(record, handled);
            } catch (...) {
                // A notification that fails takes no decision: the fault is still reported.
            }
        }
        // The unsent notice runs only when sending is on, a report exists and the mail hand-off
        // failed.
        if (options.sendingOn() && !report.empty() && !handOffToMail(report) && unsentNotice_)
            unsentNotice_(report);
    } catch (...) {
        // Reporting must not raise a fault of its own; whatever was written stays.
    }
    return report;
}

} // namespace brenvik::crash
