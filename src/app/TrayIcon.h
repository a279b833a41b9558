#pragma once

// The notification-area icon: present for the whole run, whether the main window is shown or not.
// Every minimise hides the main window into it (when a tray host is running), a double-click or
// "Show" brings the window back, and its menu starts a wash, opens the help or ends the program.
// It can show the memory load instead of the program's picture.

#include "memory/MemoryLoad.h"
#include "platform/SystemStatus.h"

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace brenvik {

class WashControl;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // `window` is the main window the icon hides and shows; "Wash Now!" starts washes with
    // `wash` and follows them; "Exit" calls `endProgram`.
    TrayIcon(QWidget& window, WashControl& wash, std::function<void()> endProgram);
    ~TrayIcon() override;

    // Whether a tray host runs now. Without one, hiding the window would leave no way back to it.
    static bool trayAvailable();
    // Whether the program starts as its icon alone: asked for, and a tray host to hold the icon.
    static bool startsHidden(bool trayPreference);

    // Centres the main window on its screen and shows it with its taskbar entry, in front.
    void Show1Click();
    // Hides the main window into the icon, as a minimise does when a tray host runs.
    void minimiseToTray();
    // The header's minimise: into the icon when a tray host runs, else an ordinary minimise.
    void minimiseWindow();

    // Whether the icon shows the memory load or the program's picture.
    void setShowMemoryLoad(bool on);
    bool showsMemoryLoad() const { return showMemoryLoad_; }
    // The memory monitor's tick: the picture changes only with the percentage or the level.
    void memoryTick(const platform::MemoryStatus& status);
    // Whether the tray host speaks StatusNotifierItem over D-Bus (it activates with one click)
    // rather than docking an XEmbed window (double-click).
    bool onStatusNotifierHost() const { return statusNotifierHost_; }

    QSystemTrayIcon* icon() const { return CoolTrayIcon1; }
    QMenu* menu() const { return SysTryMenu; }
    QAction* washNowItem() const { return WashMemoryNow1; }
    QAction* showItem() const { return Show1; }
    QAction* helpItem() const { return Help1; }
    QAction* exitItem() const { return Exit1; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CoolTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason);
    void showProgramIcon();
    void registerAgainLater();
    // Tells the user what the wash really did, in one notification; a later wash's report
    // replaces an earlier one still showing.
    void showWashReport(const QString& report);

    QWidget& window_;
    std::function<void()> endProgram_;
    QMenu* SysTryMenu;
    QSystemTrayIcon* CoolTrayIcon1;
    QAction* WashMemoryNow1;
    QAction* Show1;
    QAction* Help1;
    QAction* Exit1;
    bool statusNotifierHost_ = false;
    bool showMemoryLoad_ = false;
    std::optional<MemoryLoad> shownLoad_;
};

} // namespace brenvik
