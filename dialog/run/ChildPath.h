#pragma once

/** The PATH every child of the program runs with, whatever PATH the program
    was given: the receipt query, the prompt runner, the list's shell and what
    they call. Whoever starts the program as root (sudo keeps the caller's PATH
    on a Mac) must not get a program of a user's run. */
namespace ChildPath
{
/** On a Mac the system's own folders; elsewhere the sandbox's stand-ins'
    folder (UNINSTALLER_STAND_INS_FOLDER, which only root may write there)
    first, then the system's. */
const char* trusted();

/** Sets this process's PATH to trusted(), so that every child inherits it.
    Called first, before any child or thread is started. */
void useTrusted();
} // namespace ChildPath
