#include "app/SignalBridge.h"

namespace brenvik {

SignalBridge::SignalBridge(QObject* parent)
    : QObject(parent), requests_([this](int signal) {
          // Called on the service's thread: the signal is sent from the interface thread.
          QMetaObject::invokeMethod(
              this, [this, signal] { Q_EMIT terminationRequested(signal); }, Qt::QueuedConnection);
      }) {}

} // namespace brenvik
