#pragma once

// What a report tells of the program and the machine at the moment of a fault, read from the
// system's own sources: one implementation per system.

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace brenvik::crash {

// The calendar fields of a time in the local time zone.
std::tm localParts(std::time_t seconds);
// The operating system's product name and release; "unknown" when it does not say.
std::string distribution();
// The program's loaded modules, one each, in load order: "ADDRESS PATH".
std::vector<std::string> moduleLines();
// The program's threads: "ID NAME (STATE)" where the system names them, else "ID".
std::vector<std::string> threadLines();
std::size_t processCount();

} // namespace brenvik::crash
