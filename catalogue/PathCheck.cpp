#include "catalogue/PathCheck.h"

#include <cerrno>
#include <sys/stat.h>

bool cannotExamine (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return false;

    struct stat info;

    if (stat (path.toRawUTF8(), &info) == 0)
        return false;

    // Only these two mean that nothing is there (a broken link among them).
    return errno != ENOENT && errno != ENOTDIR;
}
