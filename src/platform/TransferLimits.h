#pragma once

#include <QtGlobal>

#include <chrono>

// The limits that every download from outside keeps to by default, whatever the server does: a
// server that sends a few bytes now and then for ever, or a body of many gigabytes, must not hold
// the program or its memory hostage.
namespace TransferLimits {

// The longest a whole transfer may take, from the request to its last byte, connecting and
// redirects included.
inline constexpr std::chrono::milliseconds Overall{60000};

// The longest a transfer may wait for its next byte once the request is out.
inline constexpr std::chrono::milliseconds Silence{10000};

// The largest body kept. A larger one fails the transfer instead of being held in memory.
inline constexpr qsizetype MaxBodyBytes = 32 * 1024 * 1024;

} // namespace TransferLimits
