#pragma once

#include <string>

namespace Sweep
{
/** What lumeno-uninstall --json printed: the log it carries (LF line ends), and
    the first thing the rest of the document says that the log or the exit
    status does not (empty when all agree, or the document does not parse). */
struct ToolDocument
{
    std::string log;
    std::string disagreement;
};

ToolDocument readToolDocument (const std::string& printed, int exitStatus);
} // namespace Sweep
