#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace TestSupport
{
/** For a system call that failed: what was tried, and why it failed. */
[[noreturn]] inline void throwErrno (const std::string& what)
{
    throw std::runtime_error (what + ": " + std::strerror (errno));
}
} // namespace TestSupport
