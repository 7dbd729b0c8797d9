#pragma once

#include <functional>

// Runs a command handler so that no exception crosses the event loop: a failure's message is
// shown in the application's error box, and a silent abort shows nothing.
// Returns false when the handler did not run to its end.
bool runGuarded(const std::function<void()> &handler);

// The same as a callable, for connecting signals: connect(button, &QPushButton::clicked, guarded([this] { ... }));
template <typename Handler> auto guarded(Handler handler)
{
    return [handler = std::move(handler)](auto &&...) { runGuarded(handler); };
}
