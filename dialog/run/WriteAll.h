#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

/** Writes every byte, going on after a signal; false when the rest could not be written. */
inline bool writeAll (int descriptor, const char* bytes, std::size_t size)
{
    while (size > 0)
    {
        const auto written = write (descriptor, bytes, size);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        bytes += written;
        size -= static_cast<std::size_t> (written);
    }

    return true;
}
