#pragma once

// The main window: a borderless window with a picture header, the navigation bar and five pages.
// It composes: it owns the models, the five timers, the settings object, the wash control, the
// chrome, the tray and the hot key for the whole run, connects them, runs the creation steps in
// their fixed order, switches pages and runs the close sequence exactly once, however the program
// ends. What each part does lives in that part.

#include "sysinfo/ComputerInfo.h"

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>

class QStackedWidget;

namespace brenvik {

class TSettings;
class NavigationBar;
class MemoryPage;
class ProcessPage;
class TProcessList;
class TStartupList;
struct TStoreSaveResult;
class StartupPage;
class SystemPage;
class OptionsPage;
class ApplicationHotKey;
class WashControl;
class WindowChrome;
class TrayIcon;
class TSplashScreen;
namespace crash {
struct ExceptionRecord;
}

class TMainForm : public QWidget {
    Q_OBJECT
public:
    enum Page {
        MemoryPageIndex = 0,
        ProcessPageIndex,
        StartupPageIndex,
        SystemPageIndex,
        OptionsPageIndex
    };

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The creation steps, in their fixed order. An exception that escapes a step goes to the
    // unexpected-error handler; that step is abandoned and the next one runs.
    void FormCreate();

    void ShowPage(int page);
    int currentPage() const;

    // Ends the program: the close sequence runs (once), then the message loop ends. Asked during
    // creation, it only takes note (see endRequested).
    void endProgram();
    // The program was told to end while it was being created: the entry then runs the close
    // sequence and ends instead of starting the message loop.
    bool endRequested() const { return endRequested_; }
    // Saves what must survive a session end without releasing anything: the session may still be
    // cancelled and the program go on.
    void saveForSessionEnd();
    // The close sequence: runs once, never refuses.
    void FormCloseQuery();
    bool closeSequenceDone() const { return closeSequenceDone_; }

    WashControl& washControl() const { return *washControl_; }
    WindowChrome& chrome() const { return *chrome_; }

    TSettings& settings() { return *settings_; }
    NavigationBar* navigationBar() const { return navigation_; }
    MemoryPage* memoryPage() const { return memoryPage_; }
    ProcessPage* processPage() const { return processPage_; }
    StartupPage* startupPage() const { return startupPage_; }
    TStartupList* startupList() const { return startupList_.get(); }
    SystemPage* systemPage() const { return systemPage_; }
    const TComputerInfo& computerInfo() const { return ComputerInfo1; }

    // The words booleans read as on the pages from now on.
    void SetBooleanWords(const QString& trueWord, const QString& falseWord);
    OptionsPage* optionsPage() const { return optionsPage_; }
    ApplicationHotKey* applicationHotKey() const { return JvApplicationHotKey1; }
    TrayIcon* trayIcon() const { return CoolTrayIcon1; }

    QTimer MemoryTimer;
    QTimer CPUTimer;
    QTimer ProcessTimer;
    QTimer StartupTimer;
    QTimer MemoryCleanTimer;

    // The crash-reporting layer's notification: the error-report dialog for one fault; declining
    // switches the record's sending off. `handled` is left as it is.
    void ExceptionNotify(crash::ExceptionRecord& record, bool& handled);

    // The entry's last step before the message loop: stays in the tray when the tray preference
    // is set and a tray host runs, else shows the window centred on the desktop.
    void showAtStart(bool trayPreference);

    // Whether creation shows the splash, and how long it holds it at the end; off unless set.
    void setSplashOnCreation(bool shown, std::chrono::milliseconds hold);
    TSplashScreen* splashScreen() const { return splash_.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildPages();
    void buildNavigation();
    void buildWashControl();
    void buildHotKeyAndTray();
    void buildChrome();
    void connectTimers();
    void runStep(void (TMainForm::*step)());
    // Closes the dialogs that are open, ending their modal loops.
    static void closeOpenDialogs();

    // Creation steps.
    void createSplash();
    void showFirstPage();
    void LoadHotKey();
    void createProcessList();
    void createStartupList();
    void fillMemoryPage();
    void setColumnWidths();
    void fillSystemPage();
    void createSettings();
    void restorePreferences();
    void closeSplash();

    void JvPageList1Change();
    // Writes the startup list to its store file; says why when it could not.
    TStoreSaveResult saveStartupList();
    // Every wash's end: the program ends when the user asked for that.
    void closeAfterWash();

    void RzGroup3Items3Click(); // "System Restore"
    void HelpItemClick();       // "Help"
    void RzGroup2Items4Click(); // "About"

    std::unique_ptr<TSettings> settings_;
    std::unique_ptr<TSplashScreen> splash_;
    bool splashOnCreation_ = false;
    std::chrono::milliseconds splashHold_{0};
    NavigationBar* navigation_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    MemoryPage* memoryPage_ = nullptr;
    ProcessPage* processPage_ = nullptr;
    StartupPage* startupPage_ = nullptr;
    SystemPage* systemPage_ = nullptr;
    OptionsPage* optionsPage_ = nullptr;
    std::unique_ptr<TProcessList> processList_;
    std::unique_ptr<TStartupList> startupList_;
    TComputerInfo ComputerInfo1; // the system facts the System page shows
    // The store existed but could not be read: it is not replaced at shutdown.
    bool startupStoreUnreadable_ = false;
    ApplicationHotKey* JvApplicationHotKey1 = nullptr;
    TrayIcon* CoolTrayIcon1 = nullptr;
    WashControl* washControl_ = nullptr;
    WindowChrome* chrome_ = nullptr;

    bool closeSequenceDone_ = false;
    bool creating_ = false;
    bool endRequested_ = false;
};

} // namespace brenvik
