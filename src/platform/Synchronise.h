#pragma once

#include <functional>

class QObject;

// Runs `step` on the thread that `context` belongs to and returns once it has run there; the
// calling thread waits meanwhile. Called on that thread itself, it runs `step` at once.
//
// An exception thrown by `step` is carried back and rethrown to the caller, so it never crosses
// the other thread's event loop. The context's thread must be running an event loop (or
// otherwise serving queued calls) and must not itself be waiting for the caller, or both wait
// for ever. When the context is destroyed before the step could run, PlatformError is thrown.
void synchronise(QObject *context, const std::function<void()> &step);
