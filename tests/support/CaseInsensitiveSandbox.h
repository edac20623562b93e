#pragma once

#include <string>

namespace TestSupport
{
/** Why LAUNCHER cannot put the home on a case-insensitive file system here
    (its own words: no FUSE, not started by root, not built), or nothing when
    it can. Asked once per process; a test that needs it skips with the answer. */
std::string whyNoCaseInsensitiveSandbox (const std::string& launcher);
} // namespace TestSupport
