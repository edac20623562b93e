#include "CaseInsensitiveSandbox.h"

#include "ChildProcess.h"
#include "TemporaryFolder.h"

#include <mutex>

namespace TestSupport
{
std::string whyNoCaseInsensitiveSandbox (const std::string& launcher)
{
    static std::once_flag asked;
    static std::string answer;

    std::call_once (asked, [&]
                    {
                        const TemporaryFolder folder ("uninstaller-case-probe");
                        const auto outcome = run (Launch ({ launcher, "--root", folder / "root", "--case-insensitive", "home", "--as-root", "--", "/bin/true" }));

                        if (outcome.exitCode != 0)
                            answer = outcome.err.empty() ? "the launcher cannot serve the home case-insensitively (exit status " + std::to_string (outcome.exitCode) + ")"
                                                         : outcome.err.substr (0, outcome.err.find_last_not_of ('\n') + 1); });

    return answer;
}
} // namespace TestSupport
