// The console service over Win32: the console mode tells a terminal from a pipe or file, and a
// console control handler (which the system runs on a thread of its own) turns Ctrl+C and
// Ctrl+Break into events.

#include "platform/Console.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

// Last: its macros would otherwise rewrite the declarations above.
#include <windows.h>

namespace brenvik::platform {

bool standardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

struct ConsoleEvents::Native {
    std::mutex mutex;
    std::condition_variable posted;
    std::string events;
};

namespace {

std::mutex installedMutex;
ConsoleEvents* installed = nullptr;

BOOL WINAPI onControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE;
    std::lock_guard lock(installedMutex);
    if (!installed)
        return FALSE;
    installed->post(ConsoleEvents::Interrupt);
    return TRUE;
}

} // namespace

ConsoleEvents::ConsoleEvents() : native_(std::make_unique<Native>()) {
    {
        std::lock_guard lock(installedMutex);
        installed = this;
    }
    if (!SetConsoleCtrlHandler(onControl, TRUE)) {
        std::lock_guard lock(installedMutex);
        installed = nullptr;
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "SetConsoleCtrlHandler");
    }
}

ConsoleEvents::~ConsoleEvents() {
    SetConsoleCtrlHandler(onControl, FALSE);
    std::lock_guard lock(installedMutex);
    installed = nullptr;
}

void ConsoleEvents::post(char event) {
    {
        std::lock_guard lock(native_->mutex);
        native_->events += event;
    }
    native_->posted.notify_one();
}

std::string ConsoleEvents::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(native_->mutex);
    const auto arrived = [this] { return !native_->events.empty(); };
    if (timeout.count() < 0)
        native_->posted.wait(lock, arrived);
    else
        native_->posted.wait_for(lock, timeout, arrived);
    return std::exchange(native_->events, {});
}

} // namespace brenvik::platform
