#include "platform/linux/LinuxProcessTable.h"

#include "platform/XdgPaths.h"
#include "platform/linux/LinuxSchedule.h"
#include "platform/linux/LinuxServices.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace brenvik::platform {

namespace {

constexpr std::uint32_t PF_KTHREAD = 0x00200000;

std::uint64_t pageSize() {
    static const auto size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

template <typename Number> Number parseField(std::string_view text) {
    Number value{};
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A process directory's name as a PID; 0 for the other entries of the proc root.
std::uint32_t processIdOf(const char* name) {
    std::uint32_t value = 0;
    const char* end = name + std::char_traits<char>::length(name);
    const auto [last, error] = std::from_chars(name, end, value);
    return error == std::errc{} && last == end ? value : 0;
}

std::uint32_t errorCode(int error) {
    return error == EPERM || error == EACCES ? ProcessTable::AccessDenied
                                             : ProcessTable::NoSuchProcess;
}

} // namespace

bool parseProcStat(std::string_view text, ProcStat& stat) {
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return false;
    stat = ProcStat{};
    stat.name.assign(text.substr(open + 1, close - open - 1));
    // Fields after the name are numbered from 3 (the state).
    std::string_view rest = text.substr(close + 1);
    int field = 2;
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        const auto end = rest.find_first_of(" \n");
        const std::string_view value = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
        switch (++field) {
        case 3:
            stat.state = value.empty() ? '?' : value.front();
            break;
        case 9:
            stat.flags = parseField<std::uint32_t>(value);
            break;
        case 19:
            stat.nice = parseField<int>(value);
            break;
        case 20:
            stat.threads = parseField<std::uint32_t>(value);
            break;
        case 22:
            stat.startTime = parseField<std::uint64_t>(value);
            break;
        case 24:
            stat.residentPages = parseField<std::uint64_t>(value);
            break;
        case 41:
            stat.policy = parseField<int>(value);
            return true;
        default:
            break;
        }
    }
    return field >= 20;
}

LinuxProcessTable::LinuxProcessTable(std::filesystem::path procRoot,
                                     std::vector<std::filesystem::path> applicationDirs)
    : rootFd_(::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      applicationDirs_(std::move(applicationDirs)) {}

LinuxProcessTable::~LinuxProcessTable() {
    if (rootFd_ >= 0)
        ::close(rootFd_);
}

// Files are opened relative to the root folder, which spares the kernel a path walk per file.
const char* LinuxProcessTable::relativePath(std::uint32_t processId, const char* name) {
    std::snprintf(path_, sizeof path_, "%u/%s", processId, name);
    return path_;
}

bool LinuxProcessTable::readProcFile(std::uint32_t processId, const char* name) {
    const UniqueFd fd(::openat(rootFd_, relativePath(processId, name), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        buffer_.clear();
        return false;
    }
    return readFromStart(fd.get(), buffer_, std::string::npos);
}

std::string LinuxProcessTable::readExeLink(const char* relativeDirectory) {
    std::snprintf(path_, sizeof path_, "%s/exe", relativeDirectory);
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(rootFd_, path_, target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
        return {};
    return std::string(target, static_cast<std::size_t>(length));
}

std::vector<ProcessEntry> LinuxProcessTable::snapshot() {
    std::vector<ProcessEntry> entries;
    snapshotFigures_.clear();
    const int listFd = ::openat(rootFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return entries;
    }
    ProcStat stat;
    while (const dirent* item = ::readdir(dir)) {
        const std::uint32_t processId = processIdOf(item->d_name);
        if (processId == 0)
            continue;
        // A process that ends while we read it has no stat any more: it is simply not listed.
        if (!readProcFile(processId, "stat") || !parseProcStat(buffer_, stat))
            continue;
        ProcessEntry entry{processId, stat.threads, {}, stat.startTime};
        snapshotFigures_[processId] = {priorityClassFor(stat.policy, stat.nice),
                                       stat.residentPages * pageSize(), true, true};
        if (!(stat.flags & PF_KTHREAD))
            entry.exeFile = readExeLink(item->d_name);
        if (entry.exeFile.empty())
            entry.exeFile = (stat.flags & PF_KTHREAD) ? "[" + stat.name + "]" : stat.name;
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

std::string LinuxProcessTable::modulePath(std::uint32_t processId) {
    char directory[16];
    std::snprintf(directory, sizeof directory, "%u", processId);
    return readExeLink(directory);
}

std::uint32_t LinuxProcessTable::priorityClass(std::uint32_t processId) {
    if (const auto found = snapshotFigures_.find(processId);
        found != snapshotFigures_.end() && found->second.priorityUnread) {
        found->second.priorityUnread = false;
        return found->second.priorityClass;
    }
    ProcStat stat;
    if (!readProcFile(processId, "stat") || !parseProcStat(buffer_, stat))
        return 0;
    return priorityClassFor(stat.policy, stat.nice);
}

std::vector<int> LinuxProcessTable::threadIds(std::uint32_t processId) {
    std::vector<int> threads;
    const int tasksFd =
        ::openat(rootFd_, relativePath(processId, "task"), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* tasks = tasksFd >= 0 ? ::fdopendir(tasksFd) : nullptr;
    if (!tasks) {
        if (tasksFd >= 0)
            ::close(tasksFd);
        return threads;
    }
    while (const dirent* item = ::readdir(tasks))
        if (const std::uint32_t threadId = processIdOf(item->d_name);
            threadId != 0 && threadId <= INT_MAX)
            threads.push_back(static_cast<int>(threadId));
    ::closedir(tasks);
    return threads;
}

bool LinuxProcessTable::setPriorityClass(std::uint32_t processId, std::uint64_t startTime,
                                         std::uint32_t priorityClass) {
    if (!scheduleFor(priorityClass))
        return false;
    UniqueFd process;
    ProcStat stat;
    if (openListed(processId, startTime, process, stat) != 0)
        return false;
    // Nice values and policies belong to threads on Linux; a class is the whole process's.
    KernelThreadScheduler scheduler;
    return setThreadsPriorityClass(scheduler, threadIds(processId), priorityClass);
}

std::uint64_t LinuxProcessTable::memoryUsage(std::uint32_t processId) {
    if (const auto found = snapshotFigures_.find(processId);
        found != snapshotFigures_.end() && found->second.memoryUnread) {
        found->second.memoryUnread = false;
        return found->second.memoryUsage;
    }
    if (!readProcFile(processId, "statm"))
        return 0;
    const std::string_view text = buffer_;
    const auto space = text.find(' ');
    if (space == std::string_view::npos)
        return 0;
    return parseField<std::uint64_t>(text.substr(space + 1)) * pageSize();
}

std::uint32_t LinuxProcessTable::openListed(std::uint32_t processId, std::uint64_t startTime,
                                            UniqueFd& process, ProcStat& stat) {
    // Zero and values beyond pid_t would name process groups or nothing at all.
    if (processId == 0 || processId > INT_MAX)
        return ProcessTable::NoSuchProcess;
    process.reset(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0)));
    if (!process)
        return errorCode(errno);
    // The open process keeps its PID until it ends, so a stat read now is either its own or,
    // should it have ended meanwhile, another's with another start time.
    if (!readProcFile(processId, "stat") || !parseProcStat(buffer_, stat) ||
        stat.startTime != startTime)
        return ProcessTable::NoSuchProcess;
    // A zombie has ended already; only its parent's wait is missing.
    if (stat.state == 'Z' || stat.state == 'X')
        return ProcessTable::NoSuchProcess;
    return 0;
}

std::uint32_t LinuxProcessTable::terminate(std::uint32_t processId, std::uint64_t startTime) {
    UniqueFd process;
    ProcStat stat;
    if (const std::uint32_t error = openListed(processId, startTime, process, stat); error != 0)
        return error;
    // Kernel threads and the init process ignore SIGKILL: the signal would be "sent" and the
    // process would go on running.
    if ((stat.flags & PF_KTHREAD) || processId == 1)
        return ProcessTable::AccessDenied;
    if (::syscall(SYS_pidfd_send_signal, process.get(), SIGKILL, nullptr, 0) != 0)
        return errorCode(errno);
    return ProcessTable::Ended;
}

bool LinuxProcessTable::terminateWithDebugPrivilege(std::uint32_t, std::uint64_t) {
    // The kernel decides by credentials alone; there is no privilege to take for a retry.
    return false;
}

std::string LinuxProcessTable::ownExecutablePath() {
    return readExeLink("self");
}

std::string LinuxProcessTable::iconFor(const std::string& executable) {
    if (!icons_) {
        std::vector<std::filesystem::path> dirs = applicationDirs_;
        if (dirs.empty()) {
            dirs.push_back(xdg::dataHome() / "applications");
            for (const auto& dir : xdg::dataDirs())
                dirs.push_back(dir / "applications");
        }
        icons_.emplace(dirs);
    }
    return icons_->iconFor(executable);
}

std::unique_ptr<ProcessTable> makeLinuxProcessTable() {
    return std::make_unique<LinuxProcessTable>();
}

} // namespace brenvik::platform
