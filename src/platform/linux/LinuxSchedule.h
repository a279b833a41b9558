#pragma once

// Priority classes on Linux: reading, the real-time policies (FIFO, RR, deadline) give realtime,
// SCHED_IDLE gives idle, otherwise the nice value decides: -20..-11 high, -10..-1 above normal,
// 0 normal, 1..10 below normal, 11..19 idle. Setting, realtime is SCHED_RR; the other classes are
// nice -15 (high), -5 (above normal), 0, 5 (below normal) and 19 (idle). A class is set thread by
// thread, and threads that already run a real-time policy keep their own schedule, unless every
// thread of the process does: then another class brings them all back to the normal scheduler.

#include <cstdint>
#include <optional>
#include <vector>

namespace brenvik::platform {

std::uint32_t priorityClassFor(int policy, int nice);

struct LinuxSchedule {
    int policy = 0;
    int nice = 0; // for SCHED_OTHER only
};
// The schedule a class is set as; none for a value that names no class.
std::optional<LinuxSchedule> scheduleFor(std::uint32_t priorityClass);

// One thread's schedule as the kernel reports it.
struct ThreadSchedule {
    int policy = 0;   // SCHED_RESET_ON_FORK included when set
    int priority = 0; // the real-time priority
    int nice = 0;
    bool operator==(const ThreadSchedule&) const = default;
};
// The schedule a thread is given when its process is set to a class (a valid one). A thread that
// runs a real-time policy keeps its own: when realtime is asked it has it already (the result is
// its own schedule), for any other class it keeps it as it is (none). Other threads keep
// SCHED_BATCH, and SCHED_IDLE for the idle class, and their reset-on-fork flag.
std::optional<ThreadSchedule> threadScheduleFor(const ThreadSchedule& current,
                                                std::uint32_t priorityClass);

// Reads and changes the schedules of threads: the kernel's, or a test's.
class ThreadScheduler {
public:
    virtual ~ThreadScheduler() = default;
    // None when the thread cannot be read (it has ended).
    virtual std::optional<ThreadSchedule> read(int threadId) = 0;
    // 0, or the error that refused the change; a refused change leaves the thread as it was.
    virtual int write(int threadId, const ThreadSchedule& from, const ThreadSchedule& to) = 0;
};

// The kernel's own schedules, through the scheduling calls.
class KernelThreadScheduler : public ThreadScheduler {
public:
    std::optional<ThreadSchedule> read(int threadId) override;
    int write(int threadId, const ThreadSchedule& from, const ThreadSchedule& to) override;

private:
    static bool setPolicy(int threadId, const ThreadSchedule& schedule);
};

// Sets a process's threads to a class. True when every thread that still runs has its schedule
// for the class (threads kept at real time aside) and at least one runs the class. When every
// thread runs a real-time policy, a class other than realtime moves them all to the normal
// scheduler with the class's nice value (their reset-on-fork flag kept). When a thread
// refuses, the threads already changed are put back and the result is false.
bool setThreadsPriorityClass(ThreadScheduler& scheduler, const std::vector<int>& threadIds,
                             std::uint32_t priorityClass);

} // namespace brenvik::platform
