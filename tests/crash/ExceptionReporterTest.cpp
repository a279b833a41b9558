/*
 * Tests for ExceptionReporter. handle takes an exception_ptr and passes an ExceptionRecord to the
 * notification callback, which may change the send options. It then returns the path of a written
 * report, may start the mail program through the platform shell, and calls the unsent notice when
 * sending was wanted but no mail program took the report. Throw traces are on for each test's
 * lifetime so that reports can name the throw site. A temporary home and the fake platform keep
 * files apart and record shell calls. Options a notification changes hold only for that fault.
 */
#include "crash/ExceptionReporter.h"

#include "crash/ThrowTrace.h"
#include "fakes/FakePlatform.h"
#include "support/TempHome.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace brenvik::crash {
namespace {

// Kept out of line so that it stays a frame of its own whose name can appear in the throw trace.
[[gnu::noinline]] void failInTheWorker() {
    throw std::runtime_error("Worker failed");
}

class ExceptionReporterTest : public ::testing::Test {
protected:
    test::TempHome home;
    test::FakePlatformScope fake;
    ExceptionReporter reporter;

    ExceptionReporterTest() { enableThrowTraces(true); }
    // Turned off again so that recording does not carry into other tests.
    ~ExceptionReporterTest() override { enableThrowTraces(false); }

    // A folder on PATH holding a stand-in for xdg-email (the fake shell never runs it).
    void provideMailer() {
        const auto folder = home.root() / "bin";
        namespace fs = std::filesystem;
#ifdef _WIN32
        // Windows runs only programs: a copy of its command interpreter stands in.
        fs::create_directories(folder);
        // The fixture home is shared by every case of a test, so the copy is made only once, and a
        // second copy onto an existing file is avoided.
        if (!fs::exists(folder / "xdg-email.exe"))
            fs::copy_file(fs::path(std::getenv("SystemRoot")) / "system32" / "cmd.exe",
                          folder / "xdg-email.exe");
#else
        const auto mailer = folder / "xdg-email";
        test::writeFile(mailer, "#!/bin/sh\n");
        // The execute bits let a PATH search find the script as a runnable program.
        fs::permissions(mailer, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
#endif
        home.setEnv("PATH", folder.string());
    }
    // Present: the stand-in above; absent: for this case alone, a PATH that finds none.
    void mailerOnPath(bool present, test::TempHome& caseHome) {
        // Absent points PATH, for this case's home only, at a folder holding no program.
        if (present)
            provideMailer();
        else
            caseHome.setEnv("PATH", (caseHome.root() / "empty").string());
    }
    // Returns whatever fault throws as an exception_ptr, or a null one if it returns normally, so
    // an exception can be carried out of a thread.
    static std::exception_ptr caught(void (*fault)()) {
        try {
            fault();
        } catch (...) {
            return std::current_exception();
        }
        return {};
    }
};

// Both send modes start at 1 and handled starts false. A thrown int, not derived from
// std::exception, gets its type name and a generated message.
TEST_F(ExceptionReporterTest, NotificationGetsTheFaultAndTheOptionsInForce) {
    std::vector<std::pair<std::string, std::string>> seen;
    reporter.setNotification([&](ExceptionRecord& record, bool& handled) {
        seen.emplace_back(record.typeName, record.message);
        ASSERT_NE(record.options, nullptr);
        EXPECT_EQ(record.options->emailSendMode, 1);
        EXPECT_EQ(record.options->webSendMode, 1);
        EXPECT_FALSE(handled);
    });
    reporter.handle(std::make_exception_ptr(std::invalid_argument("Bad value")));
    reporter.handle(std::make_exception_ptr(42));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0],
              std::make_pair(std::string("std::invalid_argument"), std::string("Bad value")));
    EXPECT_EQ(seen[1], std::make_pair(std::string("int"), std::string("Exception of type int")));
}

TEST_F(ExceptionReporterTest, ReportOfAWorkerFaultHoldsTheWorkersThrowSite) {
    std::exception_ptr fault;
    // Thrown and caught on the worker but handled on this thread, so the report can find the throw
    // site only from what was recorded at the throw, not from this thread's stack.
    std::thread worker([&] { fault = caught(failInTheWorker); });
    worker.join();
    const auto report = reporter.handle(fault);
    ASSERT_FALSE(report.empty());
    const std::string text = test::readFile(report);
    EXPECT_NE(text.find("Message: Worker failed\n"), std::string::npos);
    EXPECT_NE(text.find("Stack trace (where it was thrown):"), std::string::npos);
    EXPECT_NE(text.find("failInTheWorker"), std::string::npos) << text;
}

// A report is sent when either mode is nonzero and a mail program is on PATH. Sending is exactly
// one Open call on the mailer with a mailto address, a subject and an attach parameter.
TEST_F(ExceptionReporterTest, SendsOnlyWhileAModeIsOnAndAMailerIsInstalled) {
    struct Case {
        const char* name;
        int email;
        int web;
        bool mailer;
        bool sent;
    };
    for (const Case& c :
         {Case{"both on", 1, 1, true, true}, Case{"web only", 0, 1, true, true},
          Case{"e-mail only", 1, 0, true, true}, Case{"both off", 0, 0, true, false},
          Case{"no mail program", 1, 1, false, false}}) {
        SCOPED_TRACE(c.name);
        test::TempHome caseHome;
        mailerOnPath(c.mailer, caseHome);
        // The fake shell outlives the loop, so its calls are cleared for each case.
        fake->fakeShell().calls.clear();
        reporter.setNotification([&](ExceptionRecord& record, bool&) {
            record.options->emailSendMode = c.email;
            record.options->webSendMode = c.web;
        });
        const auto report = reporter.handle(std::make_exception_ptr(std::runtime_error("x")));
        ASSERT_FALSE(report.empty());
        ASSERT_EQ(fake->fakeShell().calls.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            const auto& call = fake->fakeShell().calls[0];
            EXPECT_EQ(call.verb, "Open");
            EXPECT_EQ(std::filesystem::path(call.file).stem(), "xdg-email");
            EXPECT_EQ(call.parameters.rfind("mailto:reports@brenvik.example.org?subject=", 0), 0u);
            // The path percent-encoded: a drive's colon and backslashes change, the name stays.
            const auto attach = call.parameters.find("&attach=");
            ASSERT_NE(attach, std::string::npos) << call.parameters;
            // Only the file name is sought after the attach parameter, since the encoding changes
            // the rest of the path.
            EXPECT_NE(call.parameters.find(report.filename().string(), attach), std::string::npos)
                << call.parameters;
        }
    }
}

// The notice comes when sending is on but no mail program is found or the shell fails to start it.
// It stays silent when the mailer starts or when both modes are 0.
TEST_F(ExceptionReporterTest, AReportNoMailProgramTookIsPointedOutToTheUser) {
    struct Case {
        const char* name;
        bool mailer;
        bool mailerStarts;
        int modes;
        bool pointedOut;
    };
    for (const Case& c : {Case{"no mail program", false, false, 1, true},
                          Case{"mail program fails", true, false, 1, true},
                          Case{"mail program takes it", true, true, 1, false},
                          Case{"sending declined", false, false, 0, false}}) {
        SCOPED_TRACE(c.name);
        test::TempHome caseHome;
        mailerOnPath(c.mailer, caseHome);
        // Decides whether the fake shell reports that the mailer started.
        fake->fakeShell().result = c.mailerStarts;
        reporter.setNotification([&](ExceptionRecord& record, bool&) {
            record.options->emailSendMode = c.modes;
            record.options->webSendMode = c.modes;
        });
        std::vector<std::filesystem::path> pointedOut;
        reporter.setUnsentNotice(
            [&](const std::filesystem::path& report) { pointedOut.push_back(report); });
        const auto report = reporter.handle(std::make_exception_ptr(std::runtime_error("x")));
        ASSERT_FALSE(report.empty());
        EXPECT_EQ(pointedOut, c.pointedOut ? std::vector<std::filesystem::path>{report}
                                           : std::vector<std::filesystem::path>{});
    }
}

// Only the first notification turns both modes off, so the second fault still sends, and the
// reporter's own options remain 1.
TEST_F(ExceptionReporterTest, DecliningOneFaultDoesNotDeclineTheNext) {
    provideMailer();
    int faults = 0;
    reporter.setNotification([&](ExceptionRecord& record, bool&) {
        if (++faults == 1)
            record.options->emailSendMode = record.options->webSendMode = 0;
    });
    reporter.handle(std::make_exception_ptr(std::runtime_error("first")));
    reporter.handle(std::make_exception_ptr(std::runtime_error("second")));
    EXPECT_EQ(fake->fakeShell().calls.size(), 1u);
    EXPECT_EQ(reporter.sendOptions().emailSendMode, 1);
}

// A notification that throws must not stop handle from returning a report that holds the message.
TEST_F(ExceptionReporterTest, AFailingNotificationStillLeavesTheReport) {
    reporter.setNotification([](ExceptionRecord&, bool&) { throw std::logic_error("dialog"); });
    const auto report = reporter.handle(std::make_exception_ptr(std::runtime_error("kept")));
    ASSERT_FALSE(report.empty());
    EXPECT_NE(test::readFile(report).find("Message: kept"), std::string::npos);
}

} // namespace
} // namespace brenvik::crash
