#pragma once

namespace TestSupport
{
/** An X display of this test process's own, with the window manager's atoms
    in place, for the few tests that need a real window: keyboard focus and
    accessibility handlers exist only for components on the desktop. It is
    made the first time a test asks and lives until the process ends, inside
    the sandbox too. True when the library reaches it. */
bool useTestDisplay();
} // namespace TestSupport
