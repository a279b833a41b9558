/*
 * Maps Linux scheduling policies and nice values to and from priority classes, and sets a class on
 * a process one thread at a time. setThreadsPriorityClass reads every thread through a
 * ThreadScheduler and builds each thread's target with threadScheduleFor, which relies on
 * scheduleFor. It then writes the targets one by one and, when a write is refused, undoes its own
 * earlier writes in reverse order. KernelThreadScheduler makes the real system calls.
 */
#include "platform/linux/LinuxSchedule.h"

#include "platform/ProcessTable.h"

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>

namespace brenvik::platform {

namespace {

constexpr int SchedDeadline = 6; // not named by glibc's headers

bool isRealTime(int policy) {
    // The reset-on-fork flag is masked off first, so SCHED_FIFO with the flag set still counts as
    // real time.
    const int base = policy & ~SCHED_RESET_ON_FORK;
    return base == SCHED_FIFO || base == SCHED_RR || base == SchedDeadline;
}

} // namespace

// The policy, the real-time priority and the nice value are read by three calls, and a failure in
// any of them gives none, as for a thread that has ended.
std::optional<ThreadSchedule> KernelThreadScheduler::read(int threadId) {
    ThreadSchedule schedule;
    schedule.policy = ::sched_getscheduler(threadId);
    sched_param param{};
    if (schedule.policy < 0 || ::sched_getparam(threadId, &param) != 0)
        return std::nullopt;
    schedule.priority = param.sched_priority;
    // getpriority can legitimately return -1 for nice -1, so errno is cleared first and only -1
    // together with a set errno counts as a failure.
    errno = 0;
    schedule.nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
    if (schedule.nice == -1 && errno != 0)
        return std::nullopt;
    return schedule;
}

int KernelThreadScheduler::write(int threadId, const ThreadSchedule& from,
                                 const ThreadSchedule& to) {
    // The policy is written first, and only when it or the priority differs. If the nice write
    // then fails, the policy is put back to `from`, so the thread ends as it was before.
    const bool policyChanges = from.policy != to.policy || from.priority != to.priority;
    if (policyChanges && !setPolicy(threadId, to))
        return errno;
    if (from.nice != to.nice &&
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), to.nice) != 0) {
        const int error = errno;
        if (policyChanges)
            setPolicy(threadId, from);
        return error;
    }
    return 0;
}

bool KernelThreadScheduler::setPolicy(int threadId, const ThreadSchedule& schedule) {
    sched_param param{};
    param.sched_priority = schedule.priority;
    return ::sched_setscheduler(threadId, schedule.policy, &param) == 0;
}

// Real time and SCHED_IDLE are decided by the policy alone, and the nice value decides only for
// other policies. For example, SCHED_BATCH at nice 5 reads as below normal.
std::uint32_t priorityClassFor(int policy, int nice) {
    if (isRealTime(policy))
        return REALTIME_PRIORITY_CLASS;
    if (policy == SCHED_IDLE)
        return IDLE_PRIORITY_CLASS;
    if (nice <= -11)
        return HIGH_PRIORITY_CLASS;
    if (nice <= -1)
        return ABOVE_NORMAL_PRIORITY_CLASS;
    if (nice == 0)
        return NORMAL_PRIORITY_CLASS;
    if (nice <= 10)
        return BELOW_NORMAL_PRIORITY_CLASS;
    return IDLE_PRIORITY_CLASS;
}

std::optional<LinuxSchedule> scheduleFor(std::uint32_t priorityClass) {
    switch (priorityClass) {
    case REALTIME_PRIORITY_CLASS:
        return LinuxSchedule{SCHED_RR, 0};
    case HIGH_PRIORITY_CLASS:
        return LinuxSchedule{SCHED_OTHER, -15};
    case ABOVE_NORMAL_PRIORITY_CLASS:
        return LinuxSchedule{SCHED_OTHER, -5};
    case NORMAL_PRIORITY_CLASS:
        return LinuxSchedule{SCHED_OTHER, 0};
    case BELOW_NORMAL_PRIORITY_CLASS:
        return LinuxSchedule{SCHED_OTHER, 5};
    case IDLE_PRIORITY_CLASS:
        return LinuxSchedule{SCHED_OTHER, 19};
    default:
        return std::nullopt;
    }
}

std::optional<ThreadSchedule> threadScheduleFor(const ThreadSchedule& current,
                                                std::uint32_t priorityClass) {
    const auto schedule = scheduleFor(priorityClass);
    if (!schedule)
        return std::nullopt;
    const bool realTimeAsked = schedule->policy == SCHED_RR;
    if (isRealTime(current.policy))
        return realTimeAsked ? std::optional(current) : std::nullopt;
    const int flags = current.policy & SCHED_RESET_ON_FORK;
    const int base = current.policy & ~SCHED_RESET_ON_FORK;
    if (realTimeAsked)
        return ThreadSchedule{SCHED_RR | flags, 1, current.nice};
    // Example: SCHED_BATCH with reset-on-fork at nice 0, set to high, becomes SCHED_BATCH with the
    // flag at nice -15. SCHED_IDLE set to below normal becomes SCHED_OTHER at nice 5.
    const bool keepsPolicy =
        base == SCHED_BATCH || (base == SCHED_IDLE && priorityClass == IDLE_PRIORITY_CLASS);
    return ThreadSchedule{(keepsPolicy ? base : SCHED_OTHER) | flags, 0, schedule->nice};
}

bool setThreadsPriorityClass(ThreadScheduler& scheduler, const std::vector<int>& threadIds,
                             std::uint32_t priorityClass) {
    const auto schedule = scheduleFor(priorityClass);
    if (!schedule)
        return false;
    // All threads are read before any is written, so the all-real-time test sees the whole process
    // and the rollback has each thread's former schedule.
    std::vector<std::pair<int, ThreadSchedule>> threads;
    for (const int threadId : threadIds)
        if (const auto current = scheduler.read(threadId))
            threads.emplace_back(threadId, *current); // one that ended meanwhile needs nothing
    // Real-time threads among ordinary ones are their program's design and keep their policy;
    // a process that runs wholly real-time was put there as a whole, and the class the user now
    // chooses brings it back to the normal scheduler.
    const bool leavesRealTime = schedule->policy != SCHED_RR && !threads.empty() &&
                                std::all_of(threads.begin(), threads.end(), [](const auto& thread) {
                                    return isRealTime(thread.second.policy);
                                });
    struct Change {
        int threadId;
        ThreadSchedule before;
        ThreadSchedule after;
    };
    std::vector<Change> changes;
    bool runsTheClass = false;
    for (const auto& [threadId, current] : threads) {
        const auto target =
            leavesRealTime
                ? std::optional(ThreadSchedule{SCHED_OTHER | (current.policy & SCHED_RESET_ON_FORK),
                                               0, schedule->nice})
                : threadScheduleFor(current, priorityClass);
        // No target means the thread keeps its real-time schedule untouched: it is not written and
        // does not count toward the result.
        if (!target)
            continue;
        runsTheClass = true;
        if (*target == current)
            continue;
        const int error = scheduler.write(threadId, current, *target);
        // ESRCH means the thread ended after it was read, so it is skipped and does not fail the
        // call.
        if (error == 0) {
            changes.push_back({threadId, current, *target});
        } else if (error != ESRCH) {
            // Half a change would leave the process in a state nobody asked for.
            for (auto change = changes.rbegin(); change != changes.rend(); ++change)
                scheduler.write(change->threadId, change->after, change->before);
            return false;
        }
    }
    // Every thread that was read gets a target above, so besides a refused write this is false
    // only when no thread could be read.
    return runsTheClass;
}

} // namespace brenvik::platform
