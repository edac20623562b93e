// Stand-in for macOS's pkgutil, for running the uninstaller on Linux: it lists
// and forgets installer receipts, kept as ID.plist files as macOS keeps them.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr std::string_view receiptSuffix = ".plist";

std::string receiptsFolder()
{
    // Overridable so that the tool can be tried outside a sandbox.
    const auto* folder = std::getenv ("PKGUTIL_RECEIPTS_DIR");
    return folder != nullptr && *folder != 0 ? folder : "/var/db/receipts";
}

std::vector<std::string> registeredIdentifiers()
{
    std::vector<std::string> identifiers;
    auto* folder = opendir (receiptsFolder().c_str());

    if (folder == nullptr)
        return identifiers;

    while (const auto* entry = readdir (folder))
    {
        const std::string_view name (entry->d_name);

        if (name.size() > receiptSuffix.size()
            && name.substr (name.size() - receiptSuffix.size()) == receiptSuffix)
            identifiers.emplace_back (name.substr (0, name.size() - receiptSuffix.size()));
    }

    closedir (folder);
    std::sort (identifiers.begin(), identifiers.end());
    return identifiers;
}

bool matchesWhole (const regex_t& expression, const std::string& identifier)
{
    // POSIX reports the leftmost-longest match, so a match of the whole text
    // exists exactly when the reported one spans it. Wrapping the pattern in
    // ^(...)$ instead would break on patterns with stray parentheses.
    regmatch_t match {};

    return regexec (&expression, identifier.c_str(), 1, &match, 0) == 0
           && match.rm_so == 0
           && static_cast<std::size_t> (match.rm_eo) == identifier.size();
}

int listPackages (const char* pattern)
{
    regex_t expression {};

    if (const auto failure = regcomp (&expression, pattern, REG_EXTENDED))
    {
        char message[256];
        regerror (failure, &expression, message, sizeof (message));
        std::fprintf (stderr, "Error: invalid regular expression '%s': %s\n", pattern, message);
        return 1;
    }

    std::string output;

    for (const auto& identifier : registeredIdentifiers())
        if (matchesWhole (expression, identifier))
            output += identifier + "\n";

    regfree (&expression);
    std::fputs (output.c_str(), stdout);
    return output.empty() ? 1 : 0;
}

bool isPlainName (std::string_view identifier)
{
    return ! identifier.empty() && identifier != "." && identifier != ".."
           && identifier.find ('/') == std::string_view::npos;
}

int forgetPackage (const char* identifier)
{
    const auto path = receiptsFolder() + "/" + identifier + std::string (receiptSuffix);
    struct stat info
    {
    };

    // An identifier holding a slash names no receipt: never reach outside the folder.
    if (! isPlainName (identifier) || lstat (path.c_str(), &info) != 0)
    {
        std::fprintf (stderr, "No receipt for '%s' found at '/'.\n", identifier);
        return 1;
    }

    if (unlink (path.c_str()) != 0)
    {
        std::fprintf (stderr, "Error: could not forget '%s': %s\n", identifier, std::strerror (errno));
        return 1;
    }

    std::printf ("Forgot package '%s' on '/'.\n", identifier);
    return 0;
}

int usage()
{
    std::fputs ("usage: pkgutil --pkgs=REGEX\n"
                "       pkgutil --forget PACKAGE_ID\n",
                stderr);
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    constexpr std::string_view listOption = "--pkgs=";

    if (argc == 2 && std::string_view (argv[1]).substr (0, listOption.size()) == listOption)
        return listPackages (argv[1] + listOption.size());

    if (argc == 3 && std::string_view (argv[1]) == "--forget")
        return forgetPackage (argv[2]);

    return usage();
}
