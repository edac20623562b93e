#pragma once

namespace TestSupport
{
/** True only inside the sandbox launcher's throw-away machine: its stand-ins
    are mounted, its receipts folder is there, and this process runs either in a
    user namespace of its own (one uid) or beside the sandbox's root helper (two
    uids). Whatever empties /Library, /opt, the home folder or the receipts asks
    this first: outside, those are the real machine's.
*/
bool insideSandbox();
} // namespace TestSupport
