/*
 * brenvikctl startup lists, disables, enables or deletes log-on entries through TStartupList, the
 * same model the Startup page uses. Each operation first loads the entry store file and refreshes
 * the list from the system, so it sees what the page would. A change saves the store once before
 * touching any entry and once after all of them. Names are matched without regard to ASCII case,
 * so one name may change several entries at once.
 */
#include "ctl/Commands.h"
#include "platform/AsciiCase.h"
#include "startup/StartupClass.h"
#include "startup/StartupStore.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <ostream>

namespace brenvik::ctl {

namespace {

std::string statusOf(const TStartupItem& item) {
    return item.Enabled() ? "Active" : "Disabled";
}

nlohmann::ordered_json jsonOf(const TStartupItem& item) {
    return {{"name", item.Name()},
            {"status", statusOf(item)},
            {"commandLine", item.CommandLine()},
            {"location", item.Location()}};
}

// The list as the Startup page shows it after a refresh.
void loadAndRefresh(TStartupList& list, std::ostream& err) {
    const std::filesystem::path store = startupStorePath();
    // Problems loading the store go to standard error only; the command goes on with whatever was
    // loaded.
    for (const std::string& line : StoreLoadMessages(list.LoadFromFile(store), store))
        err << "brenvikctl: " << line << '\n';
    list.Refresh();
}

// In the page's order after a refresh: by name.
std::vector<const TStartupItem*> sortedByName(const TStartupList& list) {
    std::vector<const TStartupItem*> items;
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(list.Items(i));
    // stable_sort keeps entries with equal names in the list's own order.
    std::stable_sort(items.begin(), items.end(), [](const auto* a, const auto* b) {
        return StartupTextLess(a->Name(), b->Name());
    });
    return items;
}

void printTable(std::ostream& out, const std::vector<const TStartupItem*>& items) {
    std::vector<std::vector<std::string>> rows{
        {"Program Name", "Status", "Command Line", "Location"}};
    for (const TStartupItem* item : items)
        rows.push_back({item->Name(), statusOf(*item), item->CommandLine(), item->Location()});
    printColumns(out, rows);
}

int listEntries(Invocation& call) {
    TStartupList list;
    loadAndRefresh(list, call.err);
    const auto items = sortedByName(list);
    if (call.json) {
        nlohmann::ordered_json entries = nlohmann::ordered_json::array();
        for (const TStartupItem* item : items)
            entries.push_back(jsonOf(*item));
        printJson(call.out, entries);
    } else {
        printTable(call.out, items);
    }
    return 0;
}

enum class Change { Disable, Enable, Delete };

int change(Invocation& call, Change what) {
    // runStartup has already checked that there are exactly two words, so args[1] is the name.
    const std::string& name = call.args[1];
    TStartupList list;
    loadAndRefresh(list, call.err);
    std::vector<TStartupItem*> matches;
    // Both sides are upper-cased in ASCII only, so "updater" matches "Updater", while non-ASCII
    // letters must match exactly.
    for (int i = 0; i < list.Count(); ++i)
        if (platform::upperAscii(list.Items(i)->Name()) == platform::upperAscii(name))
            matches.push_back(list.Items(i));
    if (matches.empty()) {
        call.err << "brenvikctl: no startup entry is named '" << name << "'\n";
        return 1;
    }
    // The store must take the change before the registry does: a disabled entry lives only there.
    // A store that could not be read refuses here, before anything is changed.
    const std::filesystem::path store = startupStorePath();
    if (const TStoreSaveResult check = list.SaveToFile(store); !check.saved) {
        call.err << "brenvikctl: " << check.problem << '\n';
        return 1;
    }
    nlohmann::ordered_json changed = nlohmann::ordered_json::array();
    bool refused = false;
    for (TStartupItem* item : matches) {
        // The record is taken before the switch, so a deleted entry's name and location are read
        // before Remove. For enable and disable, the status is overwritten after the change.
        changed.push_back(jsonOf(*item));
        switch (what) {
        case Change::Disable:
        case Change::Enable:
            // An entry whose file cannot be written (a full or read-only disk) stays as it was,
            // in the store too: going back needs no write.
            if (const bool enabled = what == Change::Enable; !item->SetEnabled(enabled)) {
                // Setting the opposite back undoes the failed request. The failure is reported
                // only after the second save, and the other matches are still changed.
                item->SetEnabled(!enabled);
                refused = true;
            }
            break;
        case Change::Delete:
            list.Remove(item);
            // continue skips the status update, so a deleted entry's record keeps the status it
            // had.
            continue;
        }
        changed.back()["status"] = statusOf(*item);
    }
    // This second save writes the changes. If it fails the command returns 1 before the refusal
    // message and without any report.
    if (const TStoreSaveResult saved = list.SaveToFile(store); !saved.saved) {
        call.err << "brenvikctl: " << saved.problem << '\n';
        return 1;
    }
    if (refused) {
        call.err << "brenvikctl: the autostart entry of '" << name
                 << "' could not be written; it is left as it was\n";
        return 1;
    }
    const char* verb = what == Change::Disable  ? "Disabled"
                       : what == Change::Enable ? "Enabled"
                                                : "Deleted";
    if (call.json) {
        printJson(call.out, nlohmann::ordered_json{{"action", verb}, {"entries", changed}});
        return 0;
    }
    // The text form prints one line per matched entry, such as "Deleted Updater (location)", in
    // list order rather than sorted.
    for (const auto& entry : changed)
        call.out << verb << ' ' << entry["name"].get<std::string>() << " ("
                 << entry["location"].get<std::string>() << ")\n";
    return 0;
}

} // namespace

int runStartup(Invocation& call) {
    // list takes no further word, and every other subcommand needs exactly one NAME. An unknown
    // subcommand is bad usage.
    if (call.args.size() == 1 && call.args[0] == "list")
        return listEntries(call);
    if (call.args.size() != 2)
        return 2;
    if (call.args[0] == "disable")
        return change(call, Change::Disable);
    if (call.args[0] == "enable")
        return change(call, Change::Enable);
    if (call.args[0] == "delete")
        return change(call, Change::Delete);
    return 2;
}

} // namespace brenvik::ctl
