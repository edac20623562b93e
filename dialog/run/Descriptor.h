#pragma once

#include <unistd.h>

/** Closes the file descriptor it holds. */
class Descriptor final
{
public:
    explicit Descriptor (int fd)
        : value (fd)
    {
    }

    ~Descriptor()
    {
        if (value >= 0)
            close (value);
    }

    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    int get() const { return value; }
    bool isOpen() const { return value >= 0; }

    /** Closes now; false when the data may not have been written. */
    bool closeNow()
    {
        const auto result = close (value);
        value = -1;
        return result == 0;
    }

private:
    int value;
};
