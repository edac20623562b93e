#include "AppleScriptString.h"

#include <utility>

namespace AppleScriptString
{
namespace
{
    Decoded failure (std::string message, std::size_t offset)
    {
        Decoded result;
        result.error = std::move (message);
        result.errorOffset = offset;
        return result;
    }
} // namespace

Decoded decodeBody (std::string_view body)
{
    std::string text;
    text.reserve (body.size());

    for (std::size_t i = 0; i < body.size(); ++i)
    {
        const auto c = body[i];

        if (c == '"')
            return failure ("a quote ends the string here, before the end of the script", i);

        if (c != '\\')
        {
            text += c;
            continue;
        }

        if (i + 1 == body.size())
            return failure ("a backslash ends the string, escaping nothing", i);

        switch (body[++i])
        {
            case '"':
                text += '"';
                break;
            case '\\':
                text += '\\';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            default:
                return failure ("unknown escape sequence", i - 1);
        }
    }

    Decoded result;
    result.ok = true;
    result.text = std::move (text);
    return result;
}
} // namespace AppleScriptString
