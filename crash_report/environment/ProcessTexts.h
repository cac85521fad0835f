// Small texts and rules of the module and process lists.
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

// "Normal", "Low", "High", "Real-Time", "Below-Normal", "Above-Normal"; "" for other values.
std::string PriorityName(uint32_t priorityClass);
// The priority class a snapshot's base priority stands for.
uint32_t PriorityClassOfBasePriority(int32_t basePriority);
// The count in decimal; "??" for 0 (not known).
std::string ThreadCountText(uint32_t threads);
// "" for 0, else bytes / 1024 rounded half up + " Kb".
std::string SizeKbText(uint32_t bytes);
// "6.0.x" of "6.0.14"; unchanged with fewer than two points.
std::string VersionFamily(const std::string& version);
// The path without its file name and trailing "\" ("C:\" keeps it); a leading "\??\" is dropped;
// "" for a name without a folder.
std::string FolderOfPath(const std::string& path);

} // namespace scryer
