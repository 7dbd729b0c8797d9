#pragma once

#include <functional>

// Turns the signals by which a session ends a program (SIGTERM, SIGHUP, SIGINT) into a call of
// `onTerminate` on the main thread's event loop, so that the program closes as if its window had
// been closed, instead of dying with unsaved state. Call once, after the application object exists.
void handleTerminationSignals(std::function<void()> onTerminate);
