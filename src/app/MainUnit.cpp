/*
 * Builds the main window and runs its whole life: the constructor creates the pages, navigation,
 * wash control, hot key, tray and chrome, then wires the timers to the pages. FormCreate runs the
 * creation steps one by one through runStep, with creating_ set so that endProgram only records a
 * request to end. The memory and CPU timers start only once creation has finished without such a
 * request, while the process and startup timers follow the current page. Every way out (window
 * close, tray, chrome, a wash that ends the program) goes through FormCloseQuery, which
 * closeSequenceDone_ keeps to a single run.
 */
#include "app/MainUnit.h"

#include "app/About.h"
#include "app/ApplicationHotKey.h"
#include "app/ErrorUnit.h"
#include "app/HotKeyEdit.h"
#include "app/NavigationBar.h"
#include "app/OptionsPage.h"
#include "app/SettingsClass.h"
#include "app/SplashScr.h"
#include "app/TrayIcon.h"
#include "app/WindowChrome.h"
#include "common/FileUtils.h"
#include "common/Fonts.h"
#include "common/UnexpectedError.h"
#include "crash/ExceptionReporter.h"
#include "memory/AutoWashBox.h"
#include "memory/MemoryMonitor.h"
#include "memory/MemoryPage.h"
#include "memory/MemoryToFreeBox.h"
#include "memory/UsageGraph.h"
#include "memory/WashControl.h"
#include "platform/Platform.h"
#include "processes/ProcessPage.h"
#include "startup/StartupClass.h"
#include "startup/StartupPage.h"
#include "startup/StartupStore.h"
#include "sysinfo/BooleanWords.h"
#include "sysinfo/Launchers.h"
#include "sysinfo/OSVersionInfo.h"
#include "sysinfo/SystemPage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QScreen>
#include <QStackedWidget>
#include <iostream>
#include <thread>

namespace brenvik {

namespace {

// The navigation bar (180 wide) and the pages (594 wide) fill the 774 width together; both start
// 120 below the top and are 431 tall, ending at 551.
constexpr int ClientWidth = 774;
constexpr int ClientHeight = 596;
// In milliseconds; ShowPage restarts the timer with this same interval whenever the Process page
// is shown.
constexpr int ProcessTimerInterval = 10000;
constexpr int StartupTimerInterval = 5000;

} // namespace

// The build steps depend on each other in this order: wash control needs the memory page, hot key
// and tray need the wash control, and the timer handlers reach the tray and wash control.
TMainForm::TMainForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Brenvik"));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(uiFont(QStringLiteral("MS Shell Dlg 2"), 8));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);

    // Set but not started here; FormCreate starts the memory and CPU timers, and page changes
    // start the other two.
    MemoryTimer.setInterval(1000);
    CPUTimer.setInterval(1000);
    ProcessTimer.setInterval(ProcessTimerInterval);
    StartupTimer.setInterval(StartupTimerInterval);

    buildPages();
    buildNavigation();
    buildWashControl();
    buildHotKeyAndTray();
    // Built last: its buttons come after the pages in the tab order, and the first control to get
    // the focus stays the one it always was.
    buildChrome();
    connectTimers();
}

TMainForm::~TMainForm() {
    // Runs even when the close sequence never did, so no wash outlives the window.
    washControl_->stopWashes();
}

void TMainForm::buildPages() {
    navigation_ = new NavigationBar(this);
    navigation_->setGeometry(0, 120, 180, 431);

    // Pages are added in Page enum order (memory 0, process 1, startup 2, system 3, options 4), so
    // an enum value is also the stack index.
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("JvPageList1"));
    pages_->setGeometry(180, 120, 594, 431);
    memoryPage_ = new MemoryPage(pages_);
    processPage_ = new ProcessPage(pages_);
    startupPage_ = new StartupPage(pages_);
    systemPage_ = new SystemPage(pages_);
    optionsPage_ = new OptionsPage(pages_);
    for (QWidget* page : {static_cast<QWidget*>(memoryPage_), static_cast<QWidget*>(processPage_),
                          static_cast<QWidget*>(startupPage_), static_cast<QWidget*>(systemPage_),
                          static_cast<QWidget*>(optionsPage_)})
        pages_->addWidget(page);
    // A page change starts or stops the startup timer and refreshes the process list; see
    // JvPageList1Change.
    connect(pages_, &QStackedWidget::currentChanged, this, &TMainForm::JvPageList1Change);
}

void TMainForm::buildNavigation() {
    // Builds a resource path: "nav-memory.png" becomes ":/images/nav-memory.png".
    const auto icon = [](const char* name) {
        return QIcon(QStringLiteral(":/images/") + QLatin1String(name));
    };
    // The returned group numbers pick the group each item is added to; "Program Options" sits
    // under the memory group although it opens the last page.
    const int memory = navigation_->addGroup(QStringLiteral("Memory Optimizer"));
    const int system = navigation_->addGroup(QStringLiteral("System"));
    const int help = navigation_->addGroup(QStringLiteral("Help"));
    connect(
        navigation_->addItem(memory, icon("nav-memory.png"), QStringLiteral("Memory Optimizer")),
        &QAction::triggered, this, [this] { ShowPage(MemoryPageIndex); });
    connect(
        navigation_->addItem(memory, icon("nav-options.png"), QStringLiteral("Program Options")),
        &QAction::triggered, this, [this] { ShowPage(OptionsPageIndex); });
    connect(
        navigation_->addItem(system, icon("nav-process.png"), QStringLiteral("Process Manager")),
        &QAction::triggered, this, [this] { ShowPage(ProcessPageIndex); });
    connect(
        navigation_->addItem(system, icon("nav-startup.png"), QStringLiteral("Startup Manager")),
        &QAction::triggered, this, [this] { ShowPage(StartupPageIndex); });
    connect(navigation_->addItem(system, icon("nav-sysinfo.png"), QStringLiteral("System Info")),
            &QAction::triggered, this, [this] { ShowPage(SystemPageIndex); });
    connect(navigation_->addItem(system, icon("nav-restore.png"), QStringLiteral("System Restore")),
            &QAction::triggered, this, &TMainForm::RzGroup3Items3Click);
    connect(navigation_->addItem(help, icon("nav-help.png"), QStringLiteral("Help")),
            &QAction::triggered, this, &TMainForm::HelpItemClick);
    connect(navigation_->addItem(help, icon("nav-about.png"), QStringLiteral("About")),
            &QAction::triggered, this, &TMainForm::RzGroup2Items4Click);
}

void TMainForm::buildWashControl() {
    // The wash control works with the form and the memory page's memory-to-free box; the clean
    // timer is handed to the auto-wash box.
    washControl_ = new WashControl(*this, *memoryPage_->memoryToFreeBox(), this);
    optionsPage_->autoWashBox()->setCleanTimer(MemoryCleanTimer);
}

void TMainForm::buildHotKeyAndTray() {
    JvApplicationHotKey1 = new ApplicationHotKey(makeDesktopHotKeyGrabber(), this);
    connect(JvApplicationHotKey1, &ApplicationHotKey::hotKey, washControl_,
            &WashControl::StartWash);
    // Parented to the hot key, so it is owned and deleted with it. A Taken answer still shows its
    // box when the origin is StartUp; the other three messages only follow a user's registration.
    new HotKeyPrompts(*JvApplicationHotKey1, *this);
    optionsPage_->bindHotKey(*JvApplicationHotKey1);
    // Ending from the tray goes through endProgram, so the close sequence and the creation check
    // apply.
    CoolTrayIcon1 = new TrayIcon(*this, *washControl_, [this] { endProgram(); });
    optionsPage_->bindTrayIcon(*CoolTrayIcon1);
    // After the tray's own listener, which shows the wash's report.
    connect(washControl_, &WashControl::WashFinished, this, &TMainForm::closeAfterWash);
}

void TMainForm::buildChrome() {
    // Minimising goes through the tray icon; closing ends the program the same way as the tray
    // does.
    chrome_ = new WindowChrome(
        *this, {[this] { CoolTrayIcon1->minimiseWindow(); }, [this] { endProgram(); }});
}

void TMainForm::connectTimers() {
    connect(&MemoryTimer, &QTimer::timeout, memoryPage_, &MemoryPage::MemoryTimerTimer);
    // After the monitor's own tick, which applies the rule.
    connect(&MemoryTimer, &QTimer::timeout, washControl_, &WashControl::rearmThresholdRule);
    connect(&CPUTimer, &QTimer::timeout, systemPage_, &SystemPage::CPUTimerTimer);
    connect(&ProcessTimer, &QTimer::timeout, processPage_, &ProcessPage::ProcessTimerTimer);
    connect(&StartupTimer, &QTimer::timeout, startupPage_, &StartupPage::StartupTimerTimer);
    connect(&MemoryCleanTimer, &QTimer::timeout, washControl_, &WashControl::MemoryCleanTimerTimer);

    // Each memory tick updates the tray first, then applies the threshold rule to the same status.
    memoryPage_->OnMemoryTick = [this](const platform::MemoryStatus& status) {
        CoolTrayIcon1->memoryTick(status);
        washControl_->applyThresholdRule(status);
    };
    // The system page's CPU reading drives the memory page's CPU graph.
    systemPage_->OnCpuLoad = [this](int percent) {
        memoryPage_->cpuUsageGraph()->setValue(percent);
        memoryPage_->cpuUsageGraph()->start();
    };
    processPage_->OnProcessCount = [this](int count) { memoryPage_->setRunningProcesses(count); };
}

// Any exception, of any type, is reported and swallowed so the caller's next step still runs.
void TMainForm::runStep(void (TMainForm::*step)()) {
    try {
        (this->*step)();
    } catch (...) {
        reportUnexpectedError(std::current_exception());
    }
}

void TMainForm::FormCreate() {
    // While set, endProgram only records the request and closes open dialogs instead of quitting.
    creating_ = true;
    // Steps 1 and 2 (double-buffered painting, the title) hold for every Qt window already.
    runStep(&TMainForm::createSplash);
    runStep(&TMainForm::showFirstPage);
    runStep(&TMainForm::LoadHotKey);
    runStep(&TMainForm::createProcessList);
    runStep(&TMainForm::createStartupList);
    runStep(&TMainForm::fillMemoryPage);
    runStep(&TMainForm::setColumnWidths);
    runStep(&TMainForm::fillSystemPage);
    runStep(&TMainForm::createSettings);
    runStep(&TMainForm::restorePreferences);
    runStep(&TMainForm::closeSplash);
    creating_ = false;
    // Timers stay stopped; the entry sees endRequested and runs the close sequence itself.
    if (endRequested_)
        return;
    MemoryTimer.start();
    CPUTimer.start();
}

void TMainForm::showAtStart(bool trayPreference) {
    // Without a tray host the icon could not bring the window back: start shown then.
    if (TrayIcon::startsHidden(trayPreference))
        return;
    // Centres the window: for an available area of 1920x1040 at the origin the centre is
    // (959,519); rect().center() is (386,297), so the window moves to (573,222).
    const QRect desktop = screen()->availableGeometry();
    move(desktop.center() - rect().center());
    show();
}

void TMainForm::setSplashOnCreation(bool shown, std::chrono::milliseconds hold) {
    splashOnCreation_ = shown;
    splashHold_ = hold;
}

void TMainForm::createSplash() {
    if (!splashOnCreation_)
        return;
    splash_ = std::make_unique<TSplashScreen>();
    splash_->showPainted();
}

void TMainForm::showFirstPage() {
    ShowPage(MemoryPageIndex);
}

void TMainForm::LoadHotKey() {
    try {
        // A missing key or value means no hot key. A stored value outside 0..0xFFFF, such as -1 or
        // 70000, is ignored as well.
        platform::TRegistry registry(platform::HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(SettingsKeyPath) || !registry.ValueExists("Shortcut"))
            return;
        const std::int32_t code = registry.ReadInteger("Shortcut");
        if (code < 0 || code > 0xFFFF)
            return;
        optionsPage_->hotKeyEdit()->setCode(static_cast<std::uint16_t>(code));
        // The code is read back from the edit after setting it, so the registration uses what the
        // edit holds.
        JvApplicationHotKey1->activate(optionsPage_->hotKeyEdit()->code(),
                                       ApplicationHotKey::Origin::StartUp);
        registry.CloseKey();
    } catch (const platform::ERegistryException&) {
        // A stored code of another type: no hot key this run, without a message.
    }
}

void TMainForm::createProcessList() {
    // The running-process count on the memory page is written here once and later only by the
    // process timer.
    processList_ =
        std::make_unique<TProcessList>(processPage_->imageList(), ProcessPage::DefaultIconName);
    processList_->SetWindowsVersion(TOSVersionInfo().OSVersion());
    processPage_->setProcessList(processList_.get());
    processPage_->RefreshProcessList();
    memoryPage_->setRunningProcesses(processList_->Count());
}

void TMainForm::createStartupList() {
    startupList_ = std::make_unique<TStartupList>();
    const std::filesystem::path store = startupStorePath();
    const TStoreLoadResult loaded = startupList_->LoadFromFile(store);
    // Noted so that the close sequence does not replace a store it could not read.
    startupStoreUnreadable_ = loaded.outcome == TStoreLoadResult::Unreadable;
    if (!loaded.problem.empty()) {
        std::cerr << "brenvik: " << store.string() << ": " << loaded.problem << '\n';
        if (!loaded.keptAside.empty())
            std::cerr << "brenvik: the entries before the damage were kept; the file was copied to "
                      << loaded.keptAside.string() << '\n';
    }
    startupPage_->setStartupList(startupList_.get());
    startupPage_->RefreshStartupList();
}

void TMainForm::fillMemoryPage() {
    auto& system = *platform::current().system;
    const auto figures = MemoryFigures::from(system.memoryStatus());
    memoryPage_->showStartupTexts(memoryStartupTexts(figures, UserDecimalSeparator()));
    // The wash limit maximum rounds up and the memory-to-free figure rounds down: 8,000,000,000
    // bytes is 7629.39 MiB, giving 7630 and 7629.
    constexpr std::int64_t MiB = 1048576;
    optionsPage_->autoWashBox()->setLimitMaximum(
        static_cast<int>((figures.totalPhys + MiB - 1) / MiB));
    memoryPage_->setWindowsName(QString::fromStdString(OperatingSystemName()));
    memoryPage_->memoryToFreeBox()->setMegabytes(static_cast<int>(figures.totalPhys / MiB));
}

void TMainForm::setColumnWidths() {
    processPage_->setColumnWidths();
    startupPage_->setColumnWidths();
}

void TMainForm::fillSystemPage() {
    // The "Windows:" row of the Memory page came with its start-up figures; then the "CPU" tab,
    // the " Windows " box and the folders.
    systemPage_->fillCpuIdentity(CpuIdentityRows(ComputerInfo1.CPU()));
    // Set after the identity rows are built and before the capability and Windows rows.
    SetBooleanWords(QStringLiteral("Yes"), QStringLiteral("No"));
    systemPage_->fillCpuCapabilities(CpuCapabilityRows(ComputerInfo1.CPU()));
    systemPage_->fillWindows(WindowsRows(ComputerInfo1.OS()));
    systemPage_->fillFolders(ComputerInfo1.Folders());
}

void TMainForm::SetBooleanWords(const QString& trueWord, const QString& falseWord) {
    // Converts to std::string and forwards to the namespace-level function of the same name.
    brenvik::SetBooleanWords(trueWord.toStdString(), falseWord.toStdString());
}

void TMainForm::createSettings() {
    settings_ = std::make_unique<TSettings>();
    // The rule reads settings_ on every call, so later changes to the two settings take effect
    // without resetting it.
    washControl_->setThresholdRule([this] {
        return WashControl::ThresholdRule{settings_->CleanMemWhenMemReach(),
                                          settings_->CleanMemoryOnMemLimit()};
    });
    // Root and path are set before Load, which reads from them.
    settings_->SetRootKey(platform::HKEY_LOCAL_MACHINE);
    settings_->SetKeyPath(SettingsKeyPath);
    settings_->Load();
}

void TMainForm::restorePreferences() {
    // Binding comes first, so restorePreferences works with these settings and the memory timer.
    optionsPage_->bind(*settings_, MemoryTimer);
    optionsPage_->restorePreferences();
}

// Without a splash (setSplashOnCreation off, or createSplash failed) there is nothing to close.
void TMainForm::closeSplash() {
    if (!splash_)
        return;
    // The hold blocks on purpose: nothing else runs until the splash goes. A program told to end
    // meanwhile does not wait for it.
    if (!endRequested_) {
        splash_->repaintNow();
        std::this_thread::sleep_for(splashHold_);
    }
    // The splash is hidden even when the hold was skipped.
    splash_->hide();
}

void TMainForm::ShowPage(int page) {
    // Leaving the Process page stops its timer; an index outside the enum range changes only the
    // timer.
    if (page == ProcessPageIndex)
        ProcessTimer.start(ProcessTimerInterval);
    else
        ProcessTimer.stop();
    if (page >= MemoryPageIndex && page <= OptionsPageIndex)
        pages_->setCurrentIndex(page);
}

int TMainForm::currentPage() const {
    return pages_->currentIndex();
}

void TMainForm::JvPageList1Change() {
    // After the close sequence the lists are gone, so page changes do nothing.
    if (closeSequenceDone_)
        return;
    const int page = pages_->currentIndex();
    // Only start-up and the timer rewrite "Running Processes:", not entering the page.
    if (page == ProcessPageIndex)
        processPage_->RefreshProcessList();
    if (page == StartupPageIndex)
        StartupTimer.start(StartupTimerInterval);
    else
        StartupTimer.stop();
}

// Never refuses the close: the close sequence runs if it has not already, then the loop ends.
void TMainForm::closeEvent(QCloseEvent* event) {
    FormCloseQuery();
    event->accept();
    QCoreApplication::quit();
}

void TMainForm::endProgram() {
    // Before the message loop runs, quitting would do nothing: creation takes note, the box it
    // may be waiting in closes, and the entry ends the program once creation has returned.
    if (creating_) {
        // Quitting now would be lost, since the message loop has not started; creation checks this
        // flag.
        endRequested_ = true;
        closeOpenDialogs();
        return;
    }
    FormCloseQuery();
    QCoreApplication::quit();
}

void TMainForm::closeOpenDialogs() {
    // Rejecting each visible dialog ends its modal loop, so a creation step waiting in one
    // returns.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog != nullptr && dialog->isVisible())
            dialog->reject();
}

void TMainForm::FormCloseQuery() {
    if (closeSequenceDone_)
        return;
    closeSequenceDone_ = true;
    // Washes stop first; the process page is detached before its list is freed, and the startup
    // list is saved before it is freed.
    washControl_->stopWashes();
    // The list holds the default process icon's copy; the page must not reach it afterwards.
    processPage_->setProcessList(nullptr);
    processList_.reset();
    const TStoreSaveResult saved = saveStartupList();
    // A save that failed with no problem text gives no warning.
    if (!saved.saved && !saved.problem.empty())
        startupPage_->warnStoreNotSaved(QString::fromStdString(saved.problem));
    startupPage_->setStartupList(nullptr);
    startupList_.reset();
    // No timer handler runs after the close sequence.
    MemoryTimer.stop();
    CPUTimer.stop();
    ProcessTimer.stop();
    StartupTimer.stop();
    // All five timers stop, so no handler reaches the freed lists.
    MemoryCleanTimer.stop();
}

void TMainForm::saveForSessionEnd() {
    // Quietly: the close sequence that follows a completed session end saves again and warns.
    // A save that took in another copy's changes may have dropped entries that rows showed.
    if (saveStartupList().merged) {
        startupPage_->setStartupList(startupList_.get());
        startupPage_->RefreshStartupList();
    }
}

TStoreSaveResult TMainForm::saveStartupList() {
    // With no list there is nothing to save: an empty result with no problem text, so no warning
    // follows.
    if (!startupList_)
        return {};
    // Replacing a store that could not be read would lose the entries it holds.
    if (startupStoreUnreadable_)
        return {false, startupStorePath().string() + " could not be read at start-up and was left "
                                                     "as it is"};
    return startupList_->SaveToFile(startupStorePath());
}

void TMainForm::closeAfterWash() {
    // Reads the setting at each wash's end, so a change takes effect from the next wash.
    if (ReadSettingsFlag("CloseBVAfterWash"))
        endProgram();
}

void TMainForm::RzGroup3Items3Click() {
    StartSystemRestore();
}

void TMainForm::HelpItemClick() {
    OpenHelp("brenvik.chm");
}

void TMainForm::RzGroup2Items4Click() {
    // Shows About only when the dialog exists; otherwise the item does nothing.
    if (AboutUsFrm != nullptr)
        AboutUsFrm->exec();
}

void TMainForm::ExceptionNotify(crash::ExceptionRecord& record, bool& /*handled*/) {
    // The user asked the program to end: no dialog holds it up, and nothing is sent unasked.
    if (endRequested_) {
        if (record.options != nullptr) {
            record.options->webSendMode = 0;
            record.options->emailSendMode = 0;
        }
        return;
    }
    ShowErrorNotification(record);
}

} // namespace brenvik
