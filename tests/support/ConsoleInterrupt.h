#pragma once

namespace brenvik::test {

// Ctrl+C as the system delivers it to this process: SIGINT on Linux, the console's control event
// on Windows.
void pressCtrlC();

// No handler of the program's catches Ctrl+C any more, so it would end the process again. Windows
// cannot be asked which console handlers are installed: there the answer is always yes.
bool ctrlCEndsTheProgram();

} // namespace brenvik::test
