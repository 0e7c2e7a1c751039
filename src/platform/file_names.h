#pragma once

#include <string>

/// The path with its extension replaced by extension. The extension is the part from the
/// last full stop onward, provided that full stop comes after the last '/'; a name without
/// one gets extension appended. An empty extension removes the old one.
std::string ChangeFileExt(const std::string &path, const std::string &extension);
