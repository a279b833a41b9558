#include "memory/WashControl.h"

#include "memory/MemoryMonitor.h"
#include "memory/MemoryToFreeBox.h"
#include "memory/RelThrd.h"
#include "memory/WashLog.h"
#include "memory/WashReport.h"
#include "memory/WidgetWashWindows.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QPushButton>
#include <stdexcept>
#include <string>
#include <system_error>

namespace brenvik {

WashControl::WashControl(QWidget& window, MemoryToFreeBox& amount, QObject* parent)
    : QObject(parent), amount_(amount), washWindows_(std::make_shared<WidgetWashWindows>(&window)),
      washLog_(std::make_shared<WashLog>()) {
    connect(amount_.RzButton1(), &QPushButton::clicked, this, &WashControl::RzButton1Click);
}

WashControl::~WashControl() {
    stopWashes();
}

void WashControl::RzButton1Click() {
    StartWash();
}

void WashControl::setWashCommandsEnabled(bool enabled) {
    amount_.RzButton1()->setEnabled(enabled);
    Q_EMIT commandsEnabledChanged(enabled);
}

void WashControl::StartWash() {
    launchWash({});
}

void WashControl::launchWash(std::function<void()> ended) {
    if (stopped_)
        return;
    auto* worker = new TRelocateThread(amount_.position(), washWindows_);
    try {
        if (!busyCursor_) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            busyCursor_ = true;
        }
        ++washesRunning_;
        setWashCommandsEnabled(false);
        worker->OnTerminate = [this, ended = std::move(ended)](const WashResult& result) {
            lastWashReport_ = QString::fromStdString(washReportText(washReportOf(result)));
            if (ended)
                ended();
            washEnded();
            Q_EMIT WashFinished(lastWashReport_);
        };
        worker->FreeOnTerminate = true;
        worker->Log = washLog_;
        worker->Start();
    } catch (const std::system_error& error) {
        delete worker;
        // A wash that never started must not leave the commands off and the cursor busy.
        washEnded();
        const int code = error.code().value();
        throw std::runtime_error(code == 0 ? std::string("A call to an OS function failed")
                                           : "System Error.  Code: " + std::to_string(code) +
                                                 ".\r\n" + error.code().message());
    }
}

// The first steps of every wash's end: the commands on again and the normal cursor back.
void WashControl::washEnded() {
    if (washesRunning_ > 0)
        --washesRunning_;
    setWashCommandsEnabled(true);
    restoreCursor();
}

void WashControl::restoreCursor() {
    if (busyCursor_) {
        QApplication::restoreOverrideCursor();
        busyCursor_ = false;
    }
}

void WashControl::MemoryThresholdWash() {
    // The rule does not stack washes: none while one runs, and after its own, none until a tick
    // has found free memory at or above the limit again (a wash on Linux mostly frees cache,
    // which counts as available already, so free memory may well stay below the limit).
    if (washesRunning_ > 0 || !thresholdArmed_)
        return;
    thresholdArmed_ = false;
    RzButton1Click();
}

void WashControl::setThresholdRule(std::function<ThresholdRule()> rule) {
    thresholdRule_ = std::move(rule);
}

void WashControl::applyThresholdRule(const platform::MemoryStatus& status) {
    if (!thresholdRule_)
        return;
    const ThresholdRule rule = thresholdRule_();
    if (thresholdReached(MemoryFigures::from(status), rule.on, rule.limitMegabytes))
        MemoryThresholdWash();
}

void WashControl::rearmThresholdRule() {
    if (thresholdArmed_ || !thresholdRule_)
        return;
    const auto figures = MemoryFigures::from(platform::current().system->memoryStatus());
    const ThresholdRule rule = thresholdRule_();
    if (!thresholdReached(figures, rule.on, rule.limitMegabytes))
        thresholdArmed_ = true;
}

void WashControl::stopWashes() {
    stopped_ = true;
    washWindows_->close();
    TRelocateThread::StopAll();
    // The washes stopped here never reach their end notification.
    washesRunning_ = 0;
    timerWashRunning_ = false;
    restoreCursor();
}

void WashControl::MemoryCleanTimerTimer() {
    // A wash that outlasts the period would otherwise have the next ticks pile washes up behind
    // it; other washes do not hold the timer back.
    if (timerWashRunning_)
        return;
    timerWashRunning_ = true;
    try {
        launchWash([this] { timerWashRunning_ = false; });
    } catch (...) {
        timerWashRunning_ = false;
        throw;
    }
}

} // namespace brenvik
