#include "dialog/run/RemovalCheck.h"

#include "catalogue/PathCheck.h"

#include <stdexcept>

namespace RemovalCheck
{
ComponentCheck of (const Payload& payload, const ReceiptQuery& isStillRegistered)
{
    ComponentCheck check;
    check.name = payload.getName();
    check.old = payload.isOld();
    check.leftAlone = payload.leftAlone;

    // A link left standing counts, even one that leads nowhere now.
    for (const auto& file : payload.files)
        if (standsAt (file) || cannotExamine (file))
            check.pathsLeft.add (file.getFullPathName());

    for (const auto& identifier : payload.packages)
    {
        try
        {
            if (isStillRegistered (identifier))
                check.receiptsLeft.add ({ identifier, std::nullopt });
        }
        catch (const std::exception& error)
        {
            check.receiptsLeft.add ({ identifier, std::string (error.what()) });
        }
    }

    for (const auto& link : payload.links)
        if (! standsAt (juce::File (link.path)))
            check.linksRemoved.add (link);

    return check;
}
} // namespace RemovalCheck
