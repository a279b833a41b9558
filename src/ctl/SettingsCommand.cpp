/*
 * brenvikctl settings loads the preferences through TSettings from their key under
 * HKEY_LOCAL_MACHINE and prints them in one fixed order, as JSON or as aligned text. A separate
 * read-only open of the same key only decides the exit code. The values are printed either way,
 * but the command answers 1 when that key could not be opened.
 */
#include "common/SettingsClass.h"
#include "ctl/Commands.h"
#include "platform/TRegistry.h"

#include <nlohmann/json.hpp>
#include <ostream>

namespace brenvik::ctl {

int runSettings(Invocation& call) {
    // The command takes no words; anything after its name is bad usage.
    if (!call.args.empty())
        return 2;
    TSettings settings;
    settings.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    settings.SetKeyPath(SettingsKeyPath);
    // Load runs before the key is checked, so the printed values are whatever Load leaves in the
    // object, key or no key.
    settings.Load();
    // Without the rights to write HKEY_LOCAL_MACHINE the key cannot be made: the preferences are
    // then the defaults in memory alone, which the user must be told.
    const bool stored =
        platform::TRegistry(platform::HKEY_LOCAL_MACHINE).OpenKeyReadOnly(SettingsKeyPath);
    if (!stored)
        call.err << "brenvikctl: cannot create HKEY_LOCAL_MACHINE\\" << SettingsKeyPath
                 << " (writing there needs administrator rights): the preferences below were "
                    "neither read nor stored\n";
    if (call.json) {
        nlohmann::ordered_json json{
            {"LoadBVSystemTray", settings.LoadBVSystemTray()},
            {"CloseBVAfterWash", settings.CloseBVAfterWash()},
            {"CleanMemWhenMemReach", settings.CleanMemWhenMemReach()},
            {"CleanMemoryOnTimer", settings.CleanMemoryOnTimer()},
            {"ShowSplashOnStartup", settings.ShowSplashOnStartup()},
            {"AutoRefreshTimerInt", settings.AutoRefreshTimerInt()},
            {"CleanMemoryEveryMinute", settings.CleanMemoryEveryMinute()},
            {"CleanMemoryOnMemLimit", settings.CleanMemoryOnMemLimit()},
            {"RunAtStartup", settings.RunAtStartup()},
            {"ShowMemoryLoadInTray", settings.ShowMemoryLoadInTray()},
        };
        printJson(call.out, json);
        // Both forms print all ten values first and only then report the missing key through the
        // exit code.
        return stored ? 0 : 1;
    }
    // In the text form the seven booleans print as true or false, and the three numbers print
    // through std::to_string.
    const auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    printAligned(call.out,
                 {
                     {"LoadBVSystemTray", flag(settings.LoadBVSystemTray())},
                     {"CloseBVAfterWash", flag(settings.CloseBVAfterWash())},
                     {"CleanMemWhenMemReach", flag(settings.CleanMemWhenMemReach())},
                     {"CleanMemoryOnTimer", flag(settings.CleanMemoryOnTimer())},
                     {"ShowSplashOnStartup", flag(settings.ShowSplashOnStartup())},
                     {"AutoRefreshTimerInt", std::to_string(settings.AutoRefreshTimerInt())},
                     {"CleanMemoryEveryMinute", std::to_string(settings.CleanMemoryEveryMinute())},
                     {"CleanMemoryOnMemLimit", std::to_string(settings.CleanMemoryOnMemLimit())},
                     {"RunAtStartup", flag(settings.RunAtStartup())},
                     {"ShowMemoryLoadInTray", flag(settings.ShowMemoryLoadInTray())},
                 });
    return stored ? 0 : 1;
}

} // namespace brenvik::ctl
