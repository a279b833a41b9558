/*
 * Implements the process list model. TProcessList::Refresh builds one TProcessItem for each entry
 * of a fresh process-table snapshot, and each item carries priority changes and termination back
 * through that same table. Every table call goes through platform::current(), so that object must
 * be set up before any record is built. A record names its process by PID and start time, and
 * priority and termination calls pass both to the table. The priority-class names and the
 * case-folding order the page uses to sort its columns are also defined here.
 */
#include "processes/ProcessClass.h"

#include "platform/AsciiCase.h"
#include "platform/Platform.h"
#include "platform/ProcessTable.h"

#include <algorithm>

namespace brenvik {

namespace {

using platform::upperAscii;

platform::ProcessTable& table() {
    // platform::current().processes must be set; it is dereferenced without a test.
    return *platform::current().processes;
}

// The file name after the last separator. A name that is not a path (a process name, which may
// itself hold a slash, like a kernel worker's) is taken whole.
std::string nameOf(const std::string& fileText) {
    // Only a text that begins with '/' is treated as a path: "/usr/bin/bash" gives "bash", while
    // "kworker/0:1" is returned whole.
    if (fileText.empty() || fileText.front() != '/')
        return fileText;
    return fileText.substr(fileText.rfind('/') + 1);
}

void raise(const TProcessNotify& notify, TProcessItem& item) {
    if (notify)
        notify(item);
}

} // namespace

TProcessItem::TProcessItem(TProcessList& owner, std::uint32_t processId, std::uint64_t startTime,
                           std::uint32_t threadCount, std::uint32_t priority,
                           std::uint64_t memoryUsage, std::string name, const std::string& path)
    : FMemoryUsage(memoryUsage), FProcessID(processId), FStartTime(startTime),
      FThreadCount(threadCount), FName(std::move(name)), FPriority(priority), FOwner(&owner) {
    // FPath is still empty here, so any non-empty path is stored and its icon looked up;
    // OnPathChange is unset at this point, so raising it does nothing.
    SetPath(path);
}

void TProcessItem::SetPath(const std::string& path) {
    if (path == FPath)
        return;
    FPath = path;
    // An empty icon answer keeps the previous FIcon, so a record never loses an icon it already
    // had.
    if (std::string icon = table().iconFor(path); !icon.empty())
        FIcon = std::move(icon);
    raise(OnPathChange, *this);
}

void TProcessItem::SetPriority(std::uint32_t priorityClass) {
    // An unchanged class returns without touching the process or raising the notification.
    if (priorityClass == FPriority)
        return;
    // On refusal FPriority keeps the old class, and the page compares it with the class it asked
    // for to detect the failure.
    if (!table().setPriorityClass(FProcessID, FStartTime, priorityClass))
        return;
    FPriority = priorityClass;
    raise(OnPriorityChange, *this);
}

bool TProcessItem::Terminate() {
    // AlreadyEnded and Refused both read as false.
    return TerminateProcess(FProcessID, FStartTime, FOwner->WindowsVersion()) ==
           TTerminateResult::Ended;
}

TTerminateResult TerminateProcess(std::uint32_t processId, std::uint64_t startTime,
                                  TWindowsVersion version) {
    const std::uint32_t error = table().terminate(processId, startTime);
    if (error == platform::ProcessTable::Ended)
        return TTerminateResult::Ended;
    if (error == platform::ProcessTable::NoSuchProcess)
        return TTerminateResult::AlreadyEnded;
    // Only access denied on an NT-family system earns the retry with the debug privilege; any
    // other code, or any error on another family, gives Refused.
    if (error != platform::ProcessTable::AccessDenied || !isNtFamily(version))
        return TTerminateResult::Refused;
    return table().terminateWithDebugPrivilege(processId, startTime) ? TTerminateResult::Ended
                                                                     : TTerminateResult::Refused;
}

TProcessList::TProcessList(TImageList& imageList, std::string defaultIcon)
    : FImageList(&imageList), FDefaultIcon(std::move(defaultIcon)) {}

void TProcessList::Refresh() {
    // Every image except index 0, the default icon, is dropped: a list of 5 images ends with 1.
    while (FImageList->Count() > 1)
        FImageList->Delete(FImageList->Count() - 1);
    // Clearing FItems destroys every old record, so any pointer to one, such as a row's stored
    // address, is stale from here on.
    FItems.clear();
    // Upper-cased once, so that the comparison below ignores ASCII case.
    const std::string ownPath = upperAscii(table().ownExecutablePath());
    for (const platform::ProcessEntry& entry : table().snapshot()) {
        std::string path = entry.exeFile;
        // On NT-family systems a non-empty module path replaces the snapshot's file text; the name
        // still comes from the file text.
        if (isNtFamily(FWindowsVersion))
            if (std::string module = table().modulePath(entry.processId); !module.empty())
                path = std::move(module);
        auto item = std::make_unique<TProcessItem>(*this, entry.processId, entry.startTime,
                                                   entry.threadCount, GetPriority(entry.processId),
                                                   GetMemoryUsage(entry.processId),
                                                   nameOf(entry.exeFile), path);
        // The record is built before this test so the comparison uses its stored path; the
        // program's own record is destroyed when the loop moves on.
        if (!ownPath.empty() && upperAscii(item->Path()) == ownPath)
            continue;
        FItems.push_back(std::move(item));
    }
}

std::uint32_t TProcessList::GetPriority(std::uint32_t processId) {
    return table().priorityClass(processId);
}

std::uint64_t TProcessList::GetMemoryUsage(std::uint32_t processId) {
    return table().memoryUsage(processId);
}

std::string PriorityToText(std::uint32_t priorityClass) {
    switch (priorityClass) {
    case platform::NORMAL_PRIORITY_CLASS:
        return "Normal";
    case platform::IDLE_PRIORITY_CLASS:
        return "Idle";
    case platform::HIGH_PRIORITY_CLASS:
        return "High";
    case platform::REALTIME_PRIORITY_CLASS:
        return "Realtime";
    case platform::BELOW_NORMAL_PRIORITY_CLASS:
        return "Below Normal";
    case platform::ABOVE_NORMAL_PRIORITY_CLASS:
        return "Above Normal";
    default:
        return "Unknown";
    }
}

int CompareListText(std::string_view left, std::string_view right) {
    // Compares up to the shorter length: "abc" against "ABD" differs at index 2 with C before D,
    // giving -1, and "ab" against "abc" gives -1 by length.
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Read as unsigned, so bytes above 127 order after every ASCII character.
        const auto a = static_cast<unsigned char>(upperAscii(left[i]));
        const auto b = static_cast<unsigned char>(upperAscii(right[i]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

bool ListTextBefore(std::string_view left, std::string_view right) {
    // When either text is empty, only a non-empty text before an empty one is true; two empty
    // texts are equal, so the answer is false.
    if (left.empty() || right.empty())
        return !left.empty() && right.empty();
    return CompareListText(left, right) < 0;
}

} // namespace brenvik
