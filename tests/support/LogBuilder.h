#pragma once

#include "LogTexts.h"

#include <string>
#include <utility>
#include <vector>

/** The run's log as a test expects it, piece by piece, with the line end
    given: "\r\n" as the run writes it, "\n" as a user who copies the log out
    of the window gets it. Each piece ends where the program's next piece
    starts. */
class LogBuilder
{
public:
    explicit LogBuilder (std::string lineEndToUse)
        : lineEnd (std::move (lineEndToUse))
    {
    }

    /** TEXT, then a line end. */
    std::string line (const std::string& text) const { return text + lineEnd; }

    /** The banner over a generation's sections, then two empty lines. */
    std::string banner (const std::string& title) const { return line (LogTexts::bannerLine) + line (title) + line (LogTexts::bannerLine) + lineEnd + lineEnd; }
    std::string oldVersionBanner() const { return banner (LogTexts::oldVersionBanner); }
    std::string currentVersionBanner() const { return banner (LogTexts::currentVersionBanner); }

    /** A component's name, underlined as long as it is (in characters, not bytes), then an empty line. */
    std::string heading (const std::string& name) const;

    /** The two empty lines that end a section. */
    std::string sectionEnd() const { return lineEnd + lineEnd; }

    /** A whole section: its heading, LINES, its end. */
    std::string section (const std::string& name, const std::vector<std::string>& lines) const;

    std::string removed() const { return line (LogTexts::removed); }

    /** The section of a component that went, receipt and all. */
    std::string componentRemoved (const std::string& name) const { return section (name, { LogTexts::removed }); }
    std::string receiptRemains() const { return line (LogTexts::receiptRemains); }

    /** The section of a component whose path stays, its receipt gone or never there. */
    std::string componentLeft (const std::string& name, const std::string& path) const { return section (name, { LogTexts::pathRemains, "    " + path, "" }); }

    /** The section of a component whose path and receipt both stay. */
    std::string componentAndReceiptLeft (const std::string& name, const std::string& path) const { return section (name, { LogTexts::pathRemains, "    " + path, "", LogTexts::receiptRemains }); }

    /** The section of a component present only through its receipt, which stays. */
    std::string receiptLeft (const std::string& name) const { return section (name, { LogTexts::receiptRemains }); }

    /** The section of a component left alone, with the line that says why. */
    std::string componentLeftAlone (const std::string& name, const std::string& why) const { return section (name, { why, "" }); }

    /** The section of a component that was a link: the link went, what it led to stays. */
    std::string linkRemoved (const std::string& name, const std::string& link, const std::string& leadsTo) const { return section (name, { LogTexts::removed, onlyALinkRemoved (link, leadsTo) }); }

    /** The first path that is still there, then an empty line. */
    std::string pathRemains (const std::string& path) const { return line (LogTexts::pathRemains) + line ("    " + path) + lineEnd; }

    /** The last banner, the verdict and two empty lines. */
    std::string summary (bool allRemoved) const;

    /** What the preset transfer adds after the summary (or after nothingFound). */
    std::string presetsTransferred() const { return lineEnd + lineEnd + LogTexts::presetsTransferred; }
    std::string presetsIntoThemselves() const { return lineEnd + lineEnd + LogTexts::presetsIntoThemselves; }
    std::string presetsNotTransferred (const std::string& failedPath) const { return lineEnd + lineEnd + LogTexts::presetsNotTransferred + lineEnd + "    " + failedPath; }
    std::string presetKept (const std::string& name) const { return lineEnd + "    " + LogTexts::presetKept + name; }

    /** One more preset named after the first of presetsNotTransferred. */
    std::string notTransferredToo (const std::string& path) const { return lineEnd + "    " + path; }

    /** "    ... and N more presets WHAT", as the account ends a long list. */
    static std::string morePresets (std::size_t count, const std::string& what) { return LogTexts::andMore + std::to_string (count) + " more preset" + (count == 1 ? "" : "s") + " " + what; }

    /** The account's line for unfinished copies that killed runs had left in the new location, cleared. */
    static std::string unfinishedCopiesRemoved (std::size_t count) { return LogTexts::unfinishedRemoved + std::to_string (count) + (count == 1 ? " unfinished copy" : " unfinished copies") + " an interrupted earlier run had left in the new location"; }

    /** The line for a location left alone, without its line end. */
    static std::string leftAlone (const std::string& why, const std::string& path, const std::string& leadsTo) { return LogTexts::leftAlone + why + ": " + path + " -> " + leadsTo; }

    /** The line for a link removed in place of what it led to, without its line end. */
    static std::string onlyALinkRemoved (const std::string& link, const std::string& leadsTo) { return LogTexts::onlyALinkRemoved + link + LogTexts::linkLedTo + leadsTo; }

    /** The whole log of a scan without an answer. */
    std::string scanFailed (const std::string& why) const { return LogTexts::scanFailed + why + lineEnd + lineEnd + LogTexts::nothingRemoved; }

    const std::string lineEnd;
};

/** The log as the run writes it, and as a user copies it out of the window. */
inline const LogBuilder runLog { "\r\n" };
inline const LogBuilder copiedLog { "\n" };
