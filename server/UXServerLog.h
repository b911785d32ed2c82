#pragma once
// One line per event on stderr, safe from any thread.

#include <functional>
#include <string_view>

void ServerLog(std::string_view line);
// Runs task; what it throws is logged under context instead of ending the thread that runs it.
void RunLogged(std::string_view context, const std::function<void()>& task);
