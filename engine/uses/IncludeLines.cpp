#include "uses/IncludeLines.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillbox {

namespace {

bool isIdentifierByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') || byte == '_'
        || byte >= 0x80;
}

std::string lowered(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

// An #include line: what it names between its brackets or quotes.
struct Include {
    std::size_t line = 0;
    bool angle = false;
    std::string_view name;    // as written: "vcl\StdCtrls.hpp"
    std::string_view folder;  // up to the last \ or /: "vcl\"
    std::string_view stem;    // the file's name without folder and extension: "StdCtrls"
    bool hpp = false;
};

std::optional<Include> includeOf(std::string_view line, std::size_t index)
{
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string_view::npos || line[at] != '#')
        return std::nullopt;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string_view::npos || line.compare(at, 7, "include") != 0)
        return std::nullopt;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string_view::npos || (line[at] != '<' && line[at] != '"'))
        return std::nullopt;
    const char close = line[at] == '<' ? '>' : '"';
    const auto end = line.find(close, at + 1);
    if (end == std::string_view::npos)
        return std::nullopt;
    Include include;
    include.line = index;
    include.angle = close == '>';
    include.name = line.substr(at + 1, end - at - 1);
    const auto slash = include.name.find_last_of("\\/");
    include.folder = slash == std::string_view::npos ? std::string_view() : include.name.substr(0, slash + 1);
    std::string_view file = include.name.substr(include.folder.size());
    const auto dot = file.find_last_of('.');
    if (dot != std::string_view::npos) {
        include.hpp = lowered(file.substr(dot)) == ".hpp";
        file = file.substr(0, dot);
    }
    include.stem = file;
    return include;
}

std::vector<Include> includesOf(std::span<const std::string_view> lines)
{
    std::vector<Include> includes;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (auto include = includeOf(lines[k], k))
            includes.push_back(*include);
    }
    return includes;
}

// The identifiers of C++ code, with whether each follows "class" or "struct" (declares it), comments, string and
// character literals and preprocessor lines left out.
struct CodeNames {
    std::set<std::string> named;
    std::set<std::string> declared;
};

// Where the string or character literal that starts at at ends: just past its closing quote.
std::size_t afterLiteral(std::string_view line, std::size_t at)
{
    const char quote = line[at++];
    while (at < line.size() && line[at] != quote)
        at += line[at] == '\\' ? std::size_t{2} : std::size_t{1};
    return at + 1;
}

std::size_t afterWord(std::string_view line, std::size_t at)
{
    while (at < line.size() && isIdentifierByte(line[at]))
        ++at;
    return at;
}

bool isDirectiveLine(std::string_view line)
{
    const auto first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '#';
}

CodeNames codeNamesOf(std::span<const std::string_view> lines)
{
    CodeNames names;
    bool inComment = false;
    std::string previous;
    for (const std::string_view line : lines) {
        // A continued directive's next lines are taken as code: they name no classes of forms.
        if (!inComment && isDirectiveLine(line))
            continue;
        std::size_t at = 0;
        while (at < line.size()) {
            if (inComment) {
                const auto end = line.find("*/", at);
                if (end == std::string_view::npos)
                    break;
                inComment = false;
                at = end + 2;
                continue;
            }
            const char c = line[at];
            const bool slashNext = c == '/' && at + 1 < line.size();
            if (slashNext && line[at + 1] == '/')
                break;
            if (slashNext && line[at + 1] == '*') {
                inComment = true;
                at += 2;
                continue;
            }
            if (c == '"' || c == '\'') {
                at = afterLiteral(line, at);
                continue;
            }
            if (isIdentifierByte(c) && !(c >= '0' && c <= '9')) {
                const auto begin = at;
                at = afterWord(line, at);
                std::string word(line.substr(begin, at - begin));
                if (previous == "class" || previous == "struct")
                    names.declared.insert(word);
                names.named.insert(word);
                previous = std::move(word);
                continue;
            }
            at = isIdentifierByte(c) ? afterWord(line, at) : at + 1;
            if (static_cast<unsigned char>(c) > ' ')
                previous.clear();
        }
    }
    return names;
}

// A preprocessor line: its directive word ("ifndef") and the word after it ("QB_MAIN_H"), empty where none.
struct Directive {
    std::size_t line = 0;
    std::string_view word;
    std::string_view name;
};

std::string_view wordAt(std::string_view line, std::size_t& at)
{
    at = std::min(line.find_first_not_of(" \t", at), line.size());
    const std::size_t begin = at;
    at = afterWord(line, at);
    return line.substr(begin, at - begin);
}

// The directive lines of the header, those inside block comments left out (a comment that opens on a code line
// and closes on a later one is followed as the scan of code names follows it).
std::vector<Directive> directivesOf(std::span<const std::string_view> lines)
{
    std::vector<Directive> directives;
    bool inComment = false;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string_view line = lines[k];
        if (!inComment && isDirectiveLine(line)) {
            std::size_t at = line.find('#') + 1;
            Directive directive{k, wordAt(line, at), {}};
            // #if !defined(NAME) and #if !defined NAME name NAME as #ifndef NAME does.
            std::size_t next = std::min(line.find_first_not_of(" \t", at), line.size());
            if (directive.word == "if" && next < line.size() && line[next] == '!') {
                ++next;
                if (wordAt(line, next) == "defined") {
                    next = std::min(line.find_first_not_of(" \t(", next), line.size());
                    directive.word = "ifndef";
                    at = next;
                }
            }
            directive.name = wordAt(line, at);
            directives.push_back(directive);
            continue;
        }
        for (std::size_t at = 0; at < line.size();) {
            const auto mark = line.find(inComment ? "*/" : "/*", at);
            const auto lineComment = inComment ? std::string_view::npos : line.find("//", at);
            if (mark == std::string_view::npos || lineComment < mark)
                break;
            inComment = !inComment;
            at = mark + 2;
        }
    }
    return directives;
}

bool opensBlock(std::string_view word)
{
    return word == "if" || word == "ifdef" || word == "ifndef";
}

// The include guard's #ifndef and #endif among directives: the first #if of the header is #ifndef NAME, the
// directive after it #define NAME, and the #endif that closes it the header's last directive. npos for both
// where the header has none.
std::pair<std::size_t, std::size_t> includeGuardOf(const std::vector<Directive>& directives)
{
    constexpr std::pair none{std::string_view::npos, std::string_view::npos};
    const auto first = std::find_if(directives.begin(), directives.end(),
                                    [](const Directive& directive) { return opensBlock(directive.word); });
    if (first == directives.end() || first->word != "ifndef" || first->name.empty() || first + 1 == directives.end()
        || first[1].word != "define" || first[1].name != first->name)
        return none;
    const auto open = static_cast<std::size_t>(first - directives.begin());
    std::size_t depth = 0;
    for (std::size_t d = open; d < directives.size(); ++d) {
        if (opensBlock(directives[d].word))
            ++depth;
        else if (directives[d].word == "endif" && --depth == 0)
            return d + 1 == directives.size() ? std::pair{open, d} : none;
    }
    return none;
}

// Where each line stands among the header's #if blocks: npos at the top level (the include guard does not count),
// else the line of the #endif that closes the outermost block around it (lines.size() when it is never closed).
std::vector<std::size_t> outerBlockEnds(std::span<const std::string_view> lines)
{
    const std::vector<Directive> directives = directivesOf(lines);
    const auto [guardOpen, guardEnd] = includeGuardOf(directives);
    std::vector<std::size_t> ends(lines.size(), std::string_view::npos);
    const auto mark = [&](std::size_t from, std::size_t to, std::size_t end) {
        std::fill(ends.begin() + static_cast<std::ptrdiff_t>(from), ends.begin() + static_cast<std::ptrdiff_t>(to),
                  end);
    };
    std::size_t depth = 0;
    std::size_t blockStart = 0;
    for (std::size_t d = 0; d < directives.size(); ++d) {
        const Directive& directive = directives[d];
        if (d == guardOpen || d == guardEnd)
            continue;
        if (opensBlock(directive.word)) {
            if (depth++ == 0)
                blockStart = directive.line;
        } else if (directive.word == "endif" && depth > 0 && --depth == 0) {
            mark(blockStart, directive.line + 1, directive.line);
        }
    }
    if (depth > 0)
        mark(blockStart, lines.size(), lines.size());
    return ends;
}

bool namesUnit(const Include& include, const UnitNames& unit)
{
    const std::string stem = lowered(include.stem);
    return stem == lowered(unit.plain) || stem == lowered(unit.scoped);
}

// How the header names the units of the class library: scoped (<Vcl.StdCtrls.hpp>), in a folder
// (<vcl\StdCtrls.hpp>) or plain.
struct IncludeStyle {
    bool scoped = false;
    std::string folder;
};

IncludeStyle styleOf(const std::vector<Include>& libraryIncludes)
{
    IncludeStyle style;
    for (const Include& include : libraryIncludes) {
        if (include.stem.find('.') != std::string_view::npos)
            style.scoped = true;
        if (!include.folder.empty())
            style.folder = include.folder;
    }
    if (style.scoped)
        style.folder.clear();
    return style;
}

} // namespace

UsesUpdate updateIncludes(std::span<const std::string_view> headerLines,
                          std::span<const std::string_view> sourceLines, std::span<const UsesNeed> needs,
                          std::string_view lineBreak)
{
    UsesUpdate update;
    if (needs.empty())
        return update;
    const CodeNames code = codeNamesOf(headerLines);
    const std::vector<Include> headerIncludes = includesOf(headerLines);
    std::vector<Include> present = headerIncludes;
    for (const Include& include : includesOf(sourceLines))
        present.push_back(include);
    std::vector<Include> libraryIncludes;
    for (const Include& include : headerIncludes) {
        if (include.angle && include.hpp)
            libraryIncludes.push_back(include);
    }
    const IncludeStyle style = styleOf(libraryIncludes);

    std::vector<std::string> toAdd;
    std::vector<std::string> classesToAdd;  // the class each line of toAdd is added for
    std::set<std::string> taken;
    for (const UsesNeed& need : needs) {
        if (!code.named.count(need.className) || code.declared.count(need.className))
            continue;
        if (!need.unit) {
            update.warnings.push_back({need.className, {}, "no table knows the unit of " + need.className});
            continue;
        }
        bool included = false;
        for (const Include& include : present)
            included = included || namesUnit(include, *need.unit);
        if (included || !taken.insert(lowered(need.unit->scoped)).second)
            continue;
        const std::string line = "#include <" + style.folder + (style.scoped ? need.unit->scoped : need.unit->plain)
            + ".hpp>";
        if (libraryIncludes.empty()) {
            update.warnings.push_back({need.className, line, "the header has no #include <...hpp> line to follow"});
            continue;
        }
        toAdd.push_back(line);
        classesToAdd.push_back(need.className);
    }
    if (toAdd.empty())
        return update;
    // After the last include that stands outside every #if block but the guard: an include put inside one would
    // hold only where its condition does. Where every one stands in a block, after the #endif of the last one's.
    const std::vector<std::size_t> blockEnds = outerBlockEnds(headerLines);
    std::size_t index = blockEnds[libraryIncludes.back().line];
    for (auto include = libraryIncludes.rbegin(); include != libraryIncludes.rend(); ++include) {
        if (blockEnds[include->line] == std::string_view::npos) {
            index = include->line;
            break;
        }
    }
    if (index == headerLines.size()) {
        for (std::size_t k = 0; k < toAdd.size(); ++k)
            update.warnings.push_back(
                {classesToAdd[k], toAdd[k], "the header's #include <...hpp> lines stand in an #if that does not end"});
        return update;
    }
    std::string text(headerLines[index]);
    for (const std::string& line : toAdd)
        text.append(lineBreak).append(line);
    update.changedLines.emplace_back(index, std::move(text));
    update.added = std::move(toAdd);
    return update;
}

} // namespace quillbox
