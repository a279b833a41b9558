#pragma once

// Every wash of the program starts and ends here. "Clean Now", the tray's "Wash Now!", the hot
// key, the automatic timer and the free-memory threshold rule all perform StartWash; while a wash
// runs the busy cursor shows and the wash commands are off. Each wash's end is announced with
// WashFinished, which the tray (the report) and the main window (closing after a wash) listen to.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace brenvik {

class MemoryToFreeBox;
class WashLog;
class WidgetWashWindows;
struct WashResult;
namespace platform {
struct MemoryStatus;
}

class WashControl : public QObject {
    Q_OBJECT
public:
    // The threshold rule as the preferences set it now.
    struct ThresholdRule {
        bool on = false;
        std::int32_t limitMegabytes = 0;
    };

    // `window` hosts the progress dialog and is disabled while a wash it shows runs; `amount`
    // gives every wash its number of megabytes and holds "Clean Now". Both outlive the control.
    WashControl(QWidget& window, MemoryToFreeBox& amount, QObject* parent = nullptr);
    ~WashControl() override;

    // Every way a wash starts performs this.
    void StartWash();
    void RzButton1Click(); // "Clean Now"
    // The automatic timer's tick.
    void MemoryCleanTimerTimer();
    // The free-memory threshold rule's start, which must not stack washes.
    void MemoryThresholdWash();

    // Where the rule's preferences come from; without it the rule never washes.
    void setThresholdRule(std::function<ThresholdRule()> rule);
    // The memory monitor's tick: a wash when the rule says so.
    void applyThresholdRule(const platform::MemoryStatus& status);
    // Run after each monitor tick: the rule may wash again once free memory is back at the limit.
    void rearmThresholdRule();

    // Stops every wash for the program's end, for good: nothing more reaches the windows, every
    // block is given back, and no wash starts any more.
    void stopWashes();

    // Washes requested and not yet ended.
    int washesRunning() const { return washesRunning_; }
    // What the last wash did, as its notification said it.
    const QString& lastWashReport() const { return lastWashReport_; }

Q_SIGNALS:
    // The wash commands follow the washes: off when one starts, on again when any ends.
    void commandsEnabledChanged(bool enabled);
    // The end notification of every wash that ran, on the interface thread, with its report.
    void WashFinished(const QString& report);

private:
    // Starts a wash; `ended` runs on the interface thread when it has ended.
    void launchWash(std::function<void()> ended);
    void setWashCommandsEnabled(bool enabled);
    void washEnded();
    void restoreCursor();

    MemoryToFreeBox& amount_;
    std::shared_ptr<WidgetWashWindows> washWindows_;
    std::shared_ptr<WashLog> washLog_;
    std::function<ThresholdRule()> thresholdRule_;
    int washesRunning_ = 0;
    QString lastWashReport_;
    bool busyCursor_ = false;
    // The threshold rule starts no wash after one of its own until free memory has been at or
    // above the limit again.
    bool thresholdArmed_ = true;
    // The automatic timer's own wash has not ended yet.
    bool timerWashRunning_ = false;
    bool stopped_ = false;
};

} // namespace brenvik
