#pragma once
// The admin commands' event loop: runs Qt's events until a condition holds.

#include <cstdint>
#include <functional>

// Processes events until done() or until the deadline passes without progress (activity() changing).
bool AdminWait(const std::function<bool()>& done, int timeoutMs,
               const std::function<int64_t()>& activity = {});
