#pragma once

// The keywords of the text form ("object", "end", "item", ...), which the text reader takes in any letter case.

#include <cstddef>
#include <string_view>

namespace quillbox::form {

// A name token against a keyword given in lower-case letters, letters compared in any case.
inline bool isKeyword(std::string_view token, std::string_view keyword)
{
    if (token.size() != keyword.size())
        return false;
    for (std::size_t k = 0; k < token.size(); ++k)
        if (static_cast<char>(token[k] | 0x20) != keyword[k])
            return false;
    return true;
}

// Whether the first of dotted names ("End.Width") is the keyword.
inline bool startsWithKeyword(std::string_view dottedName, std::string_view keyword)
{
    const bool longer = dottedName.size() > keyword.size();
    if (longer && dottedName[keyword.size()] != '.')
        return false;
    return isKeyword(longer ? dottedName.substr(0, keyword.size()) : dottedName, keyword);
}

} // namespace quillbox::form
