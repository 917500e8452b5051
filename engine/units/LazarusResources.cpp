#include "units/LazarusResources.h"

#include "base/SameName.h"

#include <algorithm>

namespace quillbox {

namespace {

constexpr std::size_t none = std::string_view::npos;

bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

bool isWordByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') || byte == '_';
}

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// Past the comment that starts at at ({...}, (*...*), //...), or none where it never closes.
std::size_t afterComment(std::string_view text, std::size_t at)
{
    if (text[at] == '{') {
        const auto end = text.find('}', at + 1);
        return end == none ? none : end + 1;
    }
    if (text[at] == '(') {
        const auto end = text.find("*)", at + 2);
        return end == none ? none : end + 2;
    }
    const auto end = text.find_first_of("\r\n", at);
    return end == none ? text.size() : end;
}

bool startsComment(std::string_view text, std::size_t at)
{
    return text[at] == '{' || (at + 1 < text.size() && text[at] == '(' && text[at + 1] == '*')
        || (at + 1 < text.size() && text[at] == '/' && text[at + 1] == '/');
}

// Past the blanks, line breaks and comments from at; none where a comment never closes.
std::size_t skipSpace(std::string_view text, std::size_t at)
{
    while (at < text.size()) {
        if (isBlank(text[at]))
            ++at;
        else if (startsComment(text, at))
            at = afterComment(text, at);
        else
            break;
        if (at == none)
            return none;
    }
    return at;
}

// Past the quoted part that starts at at ('it''s'), its bytes appended to out; none where it does not close on
// its line.
std::size_t afterQuoted(std::string_view text, std::size_t at, std::string& out)
{
    for (++at; at < text.size() && !isLineBreak(text[at]); ++at) {
        if (text[at] != '\'') {
            out += text[at];
            continue;
        }
        if (at + 1 < text.size() && text[at + 1] == '\'') {
            out += '\'';
            ++at;
            continue;
        }
        return at + 1;
    }
    return none;
}

int digitValue(char c, int base)
{
    const int value = c >= '0' && c <= '9'             ? c - '0'
        : base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                               : -1;
    return value;
}

// Past the #N or #$HH code that starts at at, its byte appended to out; none where it is no byte's code.
std::size_t afterCode(std::string_view text, std::size_t at, std::string& out)
{
    ++at;
    const int base = at < text.size() && text[at] == '$' ? 16 : 10;
    if (base == 16)
        ++at;
    const std::size_t first = at;
    unsigned value = 0;
    for (int digit; at < text.size() && (digit = digitValue(text[at], base)) >= 0; ++at) {
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (value > 255)
            return none;
    }
    if (at == first)
        return none;
    out += static_cast<char>(value);
    return at;
}

// A literal read from text: where it stands and its bytes.
struct Literal {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string bytes;
};

// The literal from at (blanks and comments before it skipped): pieces of quoted parts and codes that touch, joined
// with + (and with , where items counts, as in an open array). Nothing where none starts there or one is broken.
std::optional<Literal> literalAt(std::string_view text, std::size_t at, bool items)
{
    Literal literal;
    at = skipSpace(text, at);
    if (at == none)
        return std::nullopt;
    literal.begin = at;
    for (;;) {
        const std::size_t pieceStart = at;
        while (at != none && at < text.size() && (text[at] == '\'' || text[at] == '#'))
            at = text[at] == '\'' ? afterQuoted(text, at, literal.bytes) : afterCode(text, at, literal.bytes);
        if (at == none || at == pieceStart)
            return std::nullopt;
        literal.end = at;
        const std::size_t next = skipSpace(text, at);
        if (next == none || next == text.size() || !(text[next] == '+' || (items && text[next] == ',')))
            return literal;
        at = skipSpace(text, next + 1);
        if (at == none || at == text.size())
            return std::nullopt;
    }
}

// Past the symbol c after blanks and comments; none where another thing stands there.
std::size_t afterSymbol(std::string_view text, std::size_t at, char c)
{
    at = skipSpace(text, at);
    return at != none && at < text.size() && text[at] == c ? at + 1 : none;
}

// Past the word (in any letter case) after blanks and comments; none where another thing stands there.
std::size_t afterWord(std::string_view text, std::size_t at, std::string_view word)
{
    at = skipSpace(text, at);
    if (at == none || text.size() - at < word.size() || !isSameName(text.substr(at, word.size()), word)
        || (at + word.size() < text.size() && isWordByte(text[at + word.size()])))
        return none;
    return at + word.size();
}

// The Add call after "LazarusResources" at at: ('NAME','TYPE',[LITERAL]) and its end, or nothing.
std::optional<LazarusResource> addCallAt(std::string_view text, std::size_t& at)
{
    at = afterSymbol(text, at, '.');
    if (at != none)
        at = afterWord(text, at, "Add");
    if (at != none)
        at = afterSymbol(text, at, '(');
    if (at == none)
        return std::nullopt;
    LazarusResource resource;
    auto name = literalAt(text, at, false);
    if (!name || (at = afterSymbol(text, name->end, ',')) == none)
        return std::nullopt;
    auto type = literalAt(text, at, false);
    if (!type || (at = afterSymbol(text, type->end, ',')) == none || (at = afterSymbol(text, at, '[')) == none)
        return std::nullopt;
    auto data = literalAt(text, at, true);
    if (!data || (at = afterSymbol(text, data->end, ']')) == none || (at = afterSymbol(text, at, ')')) == none)
        return std::nullopt;
    resource.name = std::move(name->bytes);
    resource.nameBegin = name->begin;
    resource.nameEnd = name->end;
    resource.type = std::move(type->bytes);
    resource.literalBegin = data->begin;
    resource.literalEnd = data->end;
    resource.data = std::move(data->bytes);
    return resource;
}

std::size_t lineStartBefore(std::string_view text, std::size_t at)
{
    const auto previous = text.find_last_of("\r\n", at == 0 ? 0 : at - 1);
    return at == 0 || previous == none ? 0 : previous + 1;
}

std::string_view firstBreakFrom(std::string_view text, std::size_t at)
{
    const auto found = text.find_first_of("\r\n", at);
    if (found == none)
        return {};
    if (text[found] == '\r' && found + 1 < text.size() && text[found + 1] == '\n')
        return text.substr(found, 2);
    return text.substr(found, 1);
}

} // namespace

std::optional<std::vector<LazarusResource>> lazarusResourcesOf(std::string_view text)
{
    std::vector<LazarusResource> resources;
    for (std::size_t at = 0; at < text.size();) {
        if (startsComment(text, at)) {
            at = afterComment(text, at);
            if (at == none)
                return std::nullopt;
        } else if (text[at] == '\'' || text[at] == '#') {
            auto literal = literalAt(text, at, false);
            if (!literal)
                return std::nullopt;
            at = literal->end;
        } else if (isWordByte(text[at])) {
            const std::size_t begin = at;
            while (at < text.size() && isWordByte(text[at]))
                ++at;
            if (isSameName(text.substr(begin, at - begin), "LazarusResources")) {
                auto resource = addCallAt(text, at);
                if (!resource)
                    return std::nullopt;
                resources.push_back(std::move(*resource));
            }
        } else {
            ++at;
        }
    }
    return resources;
}

std::optional<std::string> decodePascalLiteral(std::string_view literal)
{
    auto read = literalAt(literal, 0, true);
    if (!read || skipSpace(literal, read->end) != literal.size())
        return std::nullopt;
    return std::move(read->bytes);
}

LiteralLayout literalLayoutOf(std::string_view text, std::size_t begin, std::size_t end)
{
    LiteralLayout layout;
    const std::size_t firstLine = lineStartBefore(text, begin);
    layout.firstColumn = begin - firstLine;
    std::size_t width = 0;
    std::size_t lines = 0;
    for (std::size_t at = firstLine; at < end; ++lines) {
        const std::size_t lineEnd = std::min(text.find_first_of("\r\n", at), end);
        const std::string_view line = text.substr(at, lineEnd - at);
        if (lines == 0) {
            const auto last = line.find_last_not_of(" \t");
            layout.plusAtLineEnd = last != none && line[last] == '+';
        }
        // A line that a + does not end kept room for one where the + ends lines.
        width = std::max(width, line.size() + (layout.plusAtLineEnd && !line.ends_with('+') ? 1 : 0));
        if (lines == 1)
            layout.indent = std::string(line.substr(0, std::min(line.find_first_not_of(" \t"), line.size())));
        at = lineEnd;
        if (at < end && text[at] == '\r')
            ++at;
        if (at < end && text[at] == '\n')
            ++at;
    }
    // A literal of one line keeps to the width of its line; very narrow ones get room for a code or two.
    layout.width = std::max(width, layout.indent.size() + 16);
    std::string_view lineBreak = firstBreakFrom(text, begin);
    if (lineBreak.empty())
        lineBreak = firstBreakFrom(text, 0);
    if (!lineBreak.empty())
        layout.lineBreak = std::string(lineBreak);
    return layout;
}

std::string encodePascalLiteral(std::string_view bytes, const LiteralLayout& layout)
{
    if (bytes.empty())
        return "''";
    std::string out;
    std::size_t column = layout.firstColumn;
    bool lineHasPiece = false;
    bool inQuote = false;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const auto byte = static_cast<unsigned char>(bytes[k]);
        const bool quoted = byte >= 0x20 && byte < 0x7F;
        const std::string token = !quoted ? "#" + std::to_string(byte) : byte == '\'' ? "''" : std::string(1, bytes[k]);
        // What the line ends with once this token is on it: the quote that closes it, and room for a + where the
        // + ends lines (on the last line too, so that the width read back from the literal is the one it was
        // written in).
        const std::size_t closing = (quoted ? 1u : 0u) + (layout.plusAtLineEnd ? 1u : 0u);
        const std::size_t switching = quoted != inQuote ? 1 : 0;  // the quote that opens or closes a part first
        if (lineHasPiece && column + switching + token.size() + closing > layout.width) {
            if (inQuote)
                out += '\'';
            if (layout.plusAtLineEnd)
                out += '+';
            out += layout.lineBreak;
            out += layout.indent;
            if (!layout.plusAtLineEnd)
                out += '+';
            column = layout.indent.size() + (layout.plusAtLineEnd ? 0 : 1);
            inQuote = false;
            lineHasPiece = false;
        }
        if (quoted != inQuote) {
            out += '\'';
            ++column;
            inQuote = quoted;
        }
        out += token;
        column += token.size();
        lineHasPiece = true;
    }
    if (inQuote)
        out += '\'';
    return out;
}

std::vector<std::string> resourceIncludesOf(std::string_view unitText)
{
    std::vector<std::string> names;
    std::string ignored;
    for (std::size_t at = 0; at < unitText.size();) {
        if (unitText[at] == '\'') {
            const std::size_t start = at;
            at = afterQuoted(unitText, at, ignored);
            if (at == none)
                at = std::min(unitText.find_first_of("\r\n", start), unitText.size());
            ignored.clear();
            continue;
        }
        if (!startsComment(unitText, at)) {
            ++at;
            continue;
        }
        const std::size_t end = afterComment(unitText, at);
        if (end == none)
            break;
        if (unitText[at] == '{' && at + 1 < unitText.size() && unitText[at + 1] == '$') {
            std::size_t word = at + 2;
            while (word < end && isWordByte(unitText[word]))
                ++word;
            const std::string_view directive = unitText.substr(at + 2, word - at - 2);
            if (isSameName(directive, "I") || isSameName(directive, "INCLUDE")) {
                std::string_view name = unitText.substr(word, end - 1 - word);
                const auto first = name.find_first_not_of(" \t");
                name = first == none ? std::string_view() : name.substr(first);
                name = name.substr(0, name.find_last_not_of(" \t") + 1);
                if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'')
                    name = name.substr(1, name.size() - 2);
                if (name.size() > 4 && isSameName(name.substr(name.size() - 4), ".lrs"))
                    names.emplace_back(name);
            }
        }
        at = end;
    }
    return names;
}

} // namespace quillbox
