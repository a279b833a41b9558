/*
 * Holds the preferences in memory and stores them through a registry accessor. Load reads each
 * value once and writes back the default for any value that is missing or of another type. Each
 * setter sets its field, then writes it through, with the settings key opened and closed around
 * that single write. Registry write failures pass through write, which raises them at once, or
 * inside DeferWriteFailures keeps the first and raises it after all steps ran. The start-up entry
 * lives under the current user's Run key and is handled apart.
 */
#include "common/SettingsClass.h"

#include "platform/Platform.h"
#include "platform/SystemStatus.h"

#include <utility>

namespace brenvik {

using namespace platform;

TSettings::TSettings() : FRegistry(std::make_unique<TRegistry>()) {}

void TSettings::SetRootKey(HKEY root) {
    FRootKey = root;
    FRegistry->SetRootKey(root);
}

void TSettings::SetKeyPath(const std::string& path) {
    FKeyPath = path;
}

namespace {

// Closes the accessor's key however the operation ends: a key left open after a failed write
// would make the next relative open land beneath it.
class KeyCloser {
public:
    explicit KeyCloser(TRegistry& registry) : registry_(registry) {}
    ~KeyCloser() { registry_.CloseKey(); }
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;

private:
    TRegistry& registry_;
};

} // namespace

void TSettings::DeferWriteFailures(const std::function<void()>& steps) {
    // A nested call only runs its steps, so failures reach the outermost call, which raises them.
    if (FDeferring) {
        steps();
        return;
    }
    FDeferring = true;
    try {
        steps();
    } catch (...) {
        // Any other exception wins: the held write failure is dropped and the flag cleared, so the
        // next call starts fresh.
        FDeferring = false;
        FDeferredFailure = nullptr;
        throw;
    }
    FDeferring = false;
    if (std::exception_ptr failure = std::exchange(FDeferredFailure, nullptr))
        std::rethrow_exception(failure);
}

void TSettings::write(const std::function<void()>& write) {
    try {
        write();
    } catch (const ERegistryException&) {
        // Only registry exceptions are held; anything else the write throws passes through.
        if (!FDeferring)
            throw;
        if (!FDeferredFailure)
            FDeferredFailure = std::current_exception();
    }
}

std::int32_t TSettings::loadValue(const char* name, std::int32_t defaultValue) {
    // A value of another type is overwritten with the default, not converted.
    if (FRegistry->GetDataTypeCode(name) == REG_DWORD)
        return FRegistry->ReadInteger(name);
    // The default holds in memory even when it cannot be stored.
    write([&] { FRegistry->WriteInteger(name, defaultValue); });
    return defaultValue;
}

void TSettings::Load() {
    {
        // A separate accessor scoped to this block, so the settings accessor's open key is not
        // disturbed.
        TRegistry run(HKEY_CURRENT_USER);
        if (run.OpenKey(RunKeyPath, true))
            FRunAtStartup = run.ValueExists(RunValueName);
    }
    // When the settings key cannot be opened, the fields keep their current values and nothing is
    // written.
    if (!FRegistry->OpenKey(FKeyPath, true))
        return;
    DeferWriteFailures([this] {
        KeyCloser closer(*FRegistry);
        FLoadBVSystemTray = loadValue("LoadBVSystemTray", 0) != 0;
        FCloseBVAfterWash = loadValue("CloseBVAfterWash", 0) != 0;
        FCleanMemWhenMemReach = loadValue("CleanMemWhenMemReach", 0) != 0;
        FCleanMemoryOnTimer = loadValue("CleanMemoryOnTimer", 0) != 0;
        FShowSplashOnStartup = loadValue("ShowSplashOnStartup", 1) != 0;
        FAutoRefreshTimerInt = loadValue("AutoRefreshTimerInt", 0);
        FCleanMemoryEveryMinute = loadValue("CleanMemoryEveryMinute", 0);
        FCleanMemoryOnMemLimit = loadValue("CleanMemoryOnMemLimit", 0);
        // Newer than the eight above, so it comes after them in a key that older versions wrote.
        FShowMemoryLoadInTray = loadValue("ShowMemoryLoadInTray", 1) != 0;
    });
}

void TSettings::writeThrough(const char* name, std::int32_t value) {
    // When the key cannot be opened, the new value lives only in memory and no error is raised.
    if (!FRegistry->OpenKey(FKeyPath, true))
        return;
    KeyCloser closer(*FRegistry);
    write([&] { FRegistry->WriteInteger(name, value); });
}

void TSettings::SetLoadBVSystemTray(bool value) {
    FLoadBVSystemTray = value;
    writeThrough("LoadBVSystemTray", value);
}

void TSettings::SetCloseBVAfterWash(bool value) {
    FCloseBVAfterWash = value;
    writeThrough("CloseBVAfterWash", value);
}

void TSettings::SetCleanMemWhenMemReach(bool value) {
    FCleanMemWhenMemReach = value;
    writeThrough("CleanMemWhenMemReach", value);
}

void TSettings::SetCleanMemoryOnTimer(bool value) {
    FCleanMemoryOnTimer = value;
    writeThrough("CleanMemoryOnTimer", value);
}

void TSettings::SetShowSplashOnStartup(bool value) {
    FShowSplashOnStartup = value;
    writeThrough("ShowSplashOnStartup", value);
}

void TSettings::SetAutoRefreshTimerInt(std::int32_t value) {
    FAutoRefreshTimerInt = value;
    writeThrough("AutoRefreshTimerInt", value);
}

void TSettings::SetCleanMemoryEveryMinute(std::int32_t value) {
    FCleanMemoryEveryMinute = value;
    writeThrough("CleanMemoryEveryMinute", value);
}

void TSettings::SetCleanMemoryOnMemLimit(std::int32_t value) {
    FCleanMemoryOnMemLimit = value;
    writeThrough("CleanMemoryOnMemLimit", value);
}

void TSettings::SetShowMemoryLoadInTray(bool value) {
    FShowMemoryLoadInTray = value;
    writeThrough("ShowMemoryLoadInTray", value);
}

void TSettings::SetRunAtStartup(bool on) {
    FRunAtStartup = on;
    TRegistry run(HKEY_CURRENT_USER);
    // The Run key is opened with false, where Load passes true; when opening fails, the field has
    // changed but the registry has not.
    if (!run.OpenKey(RunKeyPath, false))
        return;
    if (on)
        write([&] { run.WriteString(RunValueName, current().system->programPath().string()); });
    else if (run.ValueExists(RunValueName))
        run.DeleteValue(RunValueName);
    run.CloseKey();
}

bool ReadSettingsFlag(const char* name) {
    try {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        // Reads HKEY_LOCAL_MACHINE and SettingsKeyPath directly, whatever root and path a
        // TSettings object was given.
        if (!registry.OpenKeyReadOnly(SettingsKeyPath))
            return false;
        if (registry.GetDataTypeCode(name) != REG_DWORD)
            return false;
        return registry.ReadInteger(name) != 0;
    } catch (const ERegistryException&) {
        return false;
    }
}

} // namespace brenvik
