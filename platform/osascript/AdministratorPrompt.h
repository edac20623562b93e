#pragma once

#include <string>
#include <string_view>

namespace AdministratorPrompt
{
/** Whether the person at the machine lets COMMAND run as root.

    MODE is "allow", "cancel" or "ask"; "ask" shows an xmessage dialog when
    DISPLAY is set and asks y/N on the terminal otherwise. Any other mode, a
    closed dialog or a missing terminal is no answer, which counts as no.
*/
bool allows (std::string_view mode, const std::string& command);
} // namespace AdministratorPrompt
