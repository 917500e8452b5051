/*
 * Puts failure texts together: the argument goes into the pattern before the throw, while path and
 * reason join the message only when asked for.
 */
#include "base/Error.h"

namespace quillbox {

std::string formatMessage(std::string_view pattern, std::string_view argument)
{
    std::string text(pattern);
    // A "%s" inside the argument stays as it is, and a pattern without one drops the argument.
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

std::string messageWithReason(const Error& error)
{
    std::string text = error.message();
    if (!error.reason().empty())
        text.append(" (").append(error.reason()).append(")");
    return text;
}

std::string messageWithPathAndReason(const Error& error)
{
    const std::string_view message = error.message();
    if (!error.path().empty() && message.find(error.path()) == std::string_view::npos)
        return error.path() + ": " + messageWithReason(error);
    return messageWithReason(error);
}

void fail(std::string_view pattern, std::string_view argument)
{
    throw Error(formatMessage(pattern, argument));
}

} // namespace quillbox
