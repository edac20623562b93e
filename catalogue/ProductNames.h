#pragma once

#include <string>

// The names every location and receipt identifier of the product is made of.
namespace ProductNames
{
/** The maker's name in the layout before 1.1.0. */
inline constexpr const char* oldMaker = "marl-beck";

/** The maker's name from 1.1.0 on. */
inline constexpr const char* newMaker = "marlbeck";

inline constexpr const char* product = "lumeno";

/** "HOME/Documents/MAKER/lumeno" as bytes, for a home folder that JUCE cannot name. */
inline std::string presetFolderIn (const std::string& home, bool old)
{
    return home + "/Documents/" + (old ? oldMaker : newMaker) + "/" + product;
}
} // namespace ProductNames
