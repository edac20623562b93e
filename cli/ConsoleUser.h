#pragma once

#include "cli/UserAccount.h"

/** The user at the console: the owner of the console device, as on a Mac,
    where /dev/console belongs to whoever is logged in at the screen and to
    root at the login window (SystemConfiguration's console user names the
    same one; the device needs no framework). */
namespace ConsoleUser
{
extern const char* const device;

/** The account at the console, or nothing when nobody is logged in there:
    no console, or one owned by root, loginwindow or _mbsetupuser (the
    system's own while it shows the login window or Setup Assistant). */
std::optional<UserAccount> find (const char* consolePath = device);

/** True for the names that mean nobody is at the console. */
bool isNobody (const std::string& name);
} // namespace ConsoleUser
