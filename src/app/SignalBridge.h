#pragma once

// Turns the requests to end the program (SIGTERM, SIGINT and SIGHUP on Linux) into a Qt signal
// on the interface thread; everything else runs from the event loop.

#include "platform/TerminationRequests.h"

#include <QObject>

namespace brenvik {

class SignalBridge : public QObject {
    Q_OBJECT
public:
    explicit SignalBridge(QObject* parent = nullptr);

Q_SIGNALS:
    void terminationRequested(int signal);

private:
    platform::TerminationRequests requests_;
};

} // namespace brenvik
