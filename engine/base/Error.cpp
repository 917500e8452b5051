#include "base/Error.h"

namespace quillbox {

std::string formatMessage(std::string_view pattern, std::string_view argument)
{
    std::string text(pattern);
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

void fail(std::string_view pattern, std::string_view argument)
{
    throw Error(formatMessage(pattern, argument));
}

} // namespace quillbox
