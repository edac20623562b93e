#include "dialog/run/ChildPath.h"

#include <cstdlib>

namespace ChildPath
{
const char* trusted()
{
#if defined(__APPLE__)
    return "/usr/bin:/bin:/usr/sbin:/sbin";
#else
    return UNINSTALLER_STAND_INS_FOLDER ":/usr/bin:/bin:/usr/sbin:/sbin";
#endif
}

void useTrusted()
{
    setenv ("PATH", trusted(), 1);
}
} // namespace ChildPath
