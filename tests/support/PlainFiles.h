#pragma once

#include <optional>
#include <string>
#include <vector>

// Files seen as the operating system sees them, for suites that run without
// JUCE or look at a sandbox's folders from outside (their links point into the
// sandbox, so a final link is never followed here).
namespace TestSupport
{
void writeFile (const std::string& path, const std::string& content);
std::optional<std::string> readFile (const std::string& path);
bool exists (const std::string& path); ///< without following a final symbolic link
bool isFolder (const std::string& path);
std::optional<std::string> linkTarget (const std::string& path);
void makeFolders (const std::string& path);

/** The names in a folder, without "." and ".."; nothing when it cannot be read. */
std::optional<std::vector<std::string>> namesIn (const std::string& folder);
} // namespace TestSupport
