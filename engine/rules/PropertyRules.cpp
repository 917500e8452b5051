/*
 * Applies drop and rename rules to the properties of objects in a form's text, and lists the
 * properties stored there. The text is cut into lines, and walkObjects goes over them once with a
 * stack of open objects, handing over each object when its end line comes. For rules, the objects
 * only mark in LineFates what becomes of each line; writeLineFates then builds the new text in a
 * second walk. Positions and names refer to the caller's text, which therefore has to stay in
 * place throughout.
 */
#include "rules/PropertyRules.h"

#include "base/Error.h"
#include "base/Messages.h"

#include <algorithm>
#include <optional>

namespace quillbox {

namespace {

// A line of the text: its bytes from begin to end, its break up to next.
struct TextLine {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
};

// A break at the very end adds no empty line after it: "a\n" gives the one line {0, 1, 2}. Empty
// lines inside the text do get an entry, with begin equal to end.
std::vector<TextLine> linesOf(std::string_view text)
{
    std::vector<TextLine> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = text.size();
        // CR LF counts as one break of two bytes: for "a\r\nb" the first line is {0, 1, 3} and the
        // second starts at 3. A lone CR or LF moves next by one, and a last line without a break
        // has next equal to end.
        std::size_t next = end;
        if (next < text.size())
            next += text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n' ? 2u : 1u;
        lines.push_back({at, end, next});
        at = next;
    }
    return lines;
}

// Folds A to Z alone, so bytes of 128 and above are compared exactly, whatever the encoding of the
// text.
char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (lowered(a[k]) != lowered(b[k]))
            return false;
    }
    return true;
}

// Whether name is rule or stands under it (Font.Style under Font).
bool isUnder(std::string_view name, std::string_view rule)
{
    // The byte after the rule's name decides: Font.Style is under Font, while FontSize is not, as
    // an S follows instead of a dot. The size test comes first, so that name[rule.size()] is read
    // only where it exists.
    return name.size() >= rule.size() && sameName(name.substr(0, rule.size()), rule)
        && (name.size() == rule.size() || name[rule.size()] == '.');
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    // Blank text has to leave here, since substr would throw for a start of npos.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isNameByte(char c)
{
    // Where char is signed, a byte of 128 or above is negative and would fail the last test, hence
    // the cast. Setting bit 0x20 turns A to Z into a to z, so one range covers both cases.
    const auto byte = static_cast<unsigned char>(c);
    return ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') || (byte >= '0' && byte <= '9') || byte == '_' || byte == '.'
        || byte >= 0x80;
}

// The first word of a trimmed line, up to a blank.
std::string_view firstWord(std::string_view line)
{
    // A line without a blank gives npos, which min cuts down to the line's size: the whole line is
    // the word.
    return line.substr(0, std::min(line.find_first_of(" \t"), line.size()));
}

// An object header ("object Button1: TButton", "inherited inline Frame1: TFrame1 [2]"): the object's name and
// class.
struct Header {
    std::string_view name;
    std::string_view className;
};

std::optional<Header> headerOf(std::string_view line)
{
    std::string_view rest = line;
    bool isHeader = false;
    // Takes off the leading keywords one by one: "inherited inline Frame1: TFrame1 [2]" leaves
    // "Frame1: TFrame1 [2]", whose first word "Frame1:" ends the loop.
    for (;;) {
        const std::string_view word = firstWord(rest);
        if (!sameName(word, "object") && !sameName(word, "inherited") && !sameName(word, "inline"))
            break;
        const std::string_view after = trimmed(rest.substr(word.size()));
        // A keyword followed by "=" is the name of a property, as in "Inline = True", so the line
        // is no header. A keyword with nothing after it is kept in rest and read as a name.
        if (after.empty() || after.front() == '=')
            break;
        isHeader = true;
        rest = after;
    }
    if (!isHeader)
        return std::nullopt;
    Header header;
    const auto colon = rest.find(':');
    // Without a colon the whole rest is taken for the class and the name stays empty; walkObjects
    // then uses the class in the path.
    std::string_view classPart = rest;
    if (colon != std::string_view::npos) {
        header.name = trimmed(rest.substr(0, colon));
        classPart = trimmed(rest.substr(colon + 1));
    }
    std::size_t end = 0;
    // The class ends at the first byte that cannot be in a name, which cuts "TFrame1 [2]" to
    // "TFrame1".
    while (end < classPart.size() && isNameByte(classPart[end]))
        ++end;
    header.className = classPart.substr(0, end);
    return header;
}

// The name of a property line ("  Font.Style = [fsBold]"), with where it stands in the line.
std::optional<std::pair<std::size_t, std::size_t>> propertyNameIn(std::string_view line)
{
    const auto begin = line.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return std::nullopt;
    std::size_t end = begin;
    while (end < line.size() && isNameByte(line[end]))
        ++end;
    if (end == begin)
        return std::nullopt;
    // Only a name followed by "=", with or without blanks between, makes a property line. The
    // result counts from the start of the line, indentation included: "  Font.Style = [fsBold]"
    // gives {2, 12}.
    const auto equals = line.find_first_not_of(" \t", end);
    if (equals == std::string_view::npos || line[equals] != '=')
        return std::nullopt;
    return std::pair{begin, end};
}

// The last line of a value that starts after the "=" at position from of line first: lists, binary data and
// collections run until their brackets close, strings joined with "+" until one that is not.
std::size_t lastLineOfValue(std::string_view text, const std::vector<TextLine>& lines, std::size_t first,
                            std::size_t from)
{
    // depth and valueSeen carry over from line to line, while the state of a string starts anew on
    // each, so a string left open ends with its line.
    int depth = 0;
    bool valueSeen = false;  // a value may start on the line after its "=" (a long string, split)
    for (std::size_t index = first; index < lines.size(); ++index) {
        const std::size_t end = lines[index].end;
        std::size_t at = index == first ? from : lines[index].begin;
        char lastOutsideString = 0;
        bool inString = false;
        for (; at < end; ++at) {
            const char c = text[at];
            if (inString) {
                if (c == '\'') {
                    // A doubled quote stands for a quote within the string, as in 'it''s', so both
                    // bytes are passed over and the string goes on.
                    if (at + 1 < end && text[at + 1] == '\'')
                        ++at;
                    else
                        inString = false;
                }
                continue;
            }
            // The opening quote is noted as the last byte outside a string. So 'a+' at a line's
            // end does not look like a join, and brackets within the quotes do not touch depth.
            if (c == '\'') {
                inString = true;
                lastOutsideString = c;
                continue;
            }
            // One counter serves all four kinds of bracket. It never falls below 0: a stray
            // closing bracket would otherwise keep the value from ending at depth 0.
            if (c == '(' || c == '[' || c == '{' || c == '<')
                ++depth;
            else if ((c == ')' || c == ']' || c == '}' || c == '>') && depth > 0)
                --depth;
            if (c != ' ' && c != '\t')
                lastOutsideString = c;
        }
        valueSeen = valueSeen || lastOutsideString != 0;
        // With "Caption =", "'abc' +" and "'def'" on three lines, the first has no value yet, the
        // second ends in a plus, and the third is returned.
        if (valueSeen && depth == 0 && lastOutsideString != '+')
            return index;
    }
    // A value whose brackets never close runs to the end of the text.
    return lines.size() - 1;
}

// firstLine and lastLine are indexes into the lines, both included, and are equal for a value on
// one line.
struct StoredValue {
    std::size_t firstLine;
    std::size_t lastLine;
    std::size_t nameBegin;  // in the text
    std::size_t nameEnd;
};

struct ObjectInText {
    std::string_view className;
    std::string path;
    std::vector<StoredValue> properties;
};

// Walks the objects of a form's text; done(object) is called for each object at its end (children first).
template <typename Done>
void walkObjects(std::string_view text, const std::vector<TextLine>& lines, Done&& done)
{
    // The innermost object is last. A property goes to it, so those that follow a child's end go
    // to the parent again.
    std::vector<ObjectInText> open;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = text.substr(lines[index].begin, lines[index].end - lines[index].begin);
        const std::string_view content = trimmed(line);
        if (content.empty())
            continue;
        // Headers are tried before properties, and a header line stores nothing itself. The
        // parent's path is read before the push, which may move the objects in open.
        if (const auto header = headerOf(content)) {
            ObjectInText object;
            object.className = header->className;
            const std::string_view name = header->name.empty() ? header->className : header->name;
            object.path = open.empty() ? std::string(name) : open.back().path + "." + std::string(name);
            open.push_back(std::move(object));
            continue;
        }
        if (sameName(content, "end")) {
            if (!open.empty()) {
                // The object is gone after the pop, so done may use its reference only during the
                // call.
                done(open.back());
                open.pop_back();
            }
            continue;
        }
        const auto name = propertyNameIn(line);
        if (!name || open.empty())
            continue;
        const std::size_t equals = line.find('=', name->second);
        const std::size_t last = lastLineOfValue(text, lines, index, lines[index].begin + equals + 1);
        open.back().properties.push_back(
            {index, last, lines[index].begin + name->first, lines[index].begin + name->second});
        // Goes on after the whole value, so that the lines inside a collection, its "end" lines
        // among them, are not taken for those of the object.
        index = last;
    }
}

// What each line of the text becomes: kept, removed, or with its name renamed.
struct LineFates {
    std::vector<bool> removed;
    std::vector<std::pair<std::size_t, std::string>> renamed;  // line -> new name
};

std::string_view storedName(std::string_view text, const StoredValue& property)
{
    return text.substr(property.nameBegin, property.nameEnd - property.nameBegin);
}

// A rename may not land on a name the object stores already: the form would hold the property twice.
void checkRenameIsFree(std::string_view text, const ObjectInText& object, const StoredValue& property,
                       const PropertyRule& rule, const std::string& newName, const std::vector<bool>& removed,
                       std::string_view formPath)
{
    // Properties dropped by an earlier rule do not count: "drop Text" before "rename Caption =
    // Text" passes, and in the other order fails where both are stored. Leaving out the property
    // itself lets a rename change only letter case.
    for (const auto& other : object.properties) {
        const std::string_view otherName = storedName(text, other);
        if (&other != &property && !removed[other.firstLine] && sameName(otherName, newName))
            fail(msg::renameOntoStoredProperty,
                 rule.text() + " in " + std::string(formPath) + ": object " + object.path + " stores "
                     + std::string(otherName) + " already");
    }
}

void applyRuleToObject(std::string_view text, const ObjectInText& object, const PropertyRule& rule,
                       std::size_t& count, LineFates& fates, std::string_view formPath)
{
    for (const auto& property : object.properties) {
        // Names come from the text as it was, so a rule does not match a name that an earlier
        // rename gave.
        const std::string_view name = storedName(text, property);
        if (fates.removed[property.firstLine] || !isUnder(name, rule.name))
            continue;
        ++count;
        if (rule.kind == PropertyRule::Kind::Drop) {
            for (std::size_t k = property.firstLine; k <= property.lastLine; ++k)
                fates.removed[k] = true;
            continue;
        }
        // What follows the rule's name is kept: for "rename Font = NewFont", Font.Style gives
        // "NewFont" and ".Style". For Font itself substr starts at the end and gives an empty
        // text.
        const std::string newName = rule.newName + std::string(name.substr(rule.name.size()));
        checkRenameIsFree(text, object, property, rule, newName, fates.removed, formPath);
        fates.renamed.emplace_back(property.firstLine, newName);
    }
}

void applyRulesToObject(std::string_view text, const ObjectInText& object, std::span<const ClassRules> rules,
                        std::vector<std::size_t>& counts, LineFates& fates, std::string_view formPath)
{
    std::size_t first = 0;
    for (const auto& classRules : rules) {
        // counts holds the rules of all classes in a row, so first moves on for classes that do
        // not match too. After a class with 2 rules, the next one's first rule counts in
        // counts[2].
        const std::size_t base = first;
        first += classRules.rules.size();
        if (!sameName(object.className, classRules.className))
            continue;
        for (std::size_t r = 0; r < classRules.rules.size(); ++r)
            applyRuleToObject(text, object, classRules.rules[r], counts[base + r], fates, formPath);
    }
}

// A last line removed takes its break with it; the line now last keeps the break it had.
std::string writeLineFates(std::string_view text, const std::vector<TextLine>& lines, LineFates& fates)
{
    auto& renamed = fates.renamed;
    std::sort(renamed.begin(), renamed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    out.reserve(text.size());
    std::size_t next = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const TextLine& line = lines[index];
        if (fates.removed[index])
            continue;
        // The rename that reaches this line last (a name renamed twice) is the one written.
        const std::string* newName = nullptr;
        while (next < renamed.size() && renamed[next].first == index)
            newName = &renamed[next++].second;
        if (!newName) {
            out.append(text.substr(line.begin, line.next - line.begin));
            continue;
        }
        // The name is looked up again in the same line that walkObjects found it in, so there is
        // always a result here. Indentation, value and break are copied unchanged around the new
        // name.
        const auto name = propertyNameIn(text.substr(line.begin, line.end - line.begin));
        out.append(text.substr(line.begin, name->first)).append(*newName);
        out.append(text.substr(line.begin + name->second, line.next - line.begin - name->second));
    }
    return out;
}

} // namespace

std::string PropertyRule::text() const
{
    return kind == Kind::Drop ? "drop " + name : "rename " + name + " = " + newName;
}

RulesOutcome applyPropertyRules(std::string_view text, std::span<const ClassRules> rules, std::string_view formPath)
{
    RulesOutcome outcome;
    std::size_t ruleCount = 0;
    for (const auto& classRules : rules)
        ruleCount += classRules.rules.size();
    // Sized before anything is applied, so that a run that changes nothing still returns a 0 for
    // each rule.
    outcome.counts.assign(ruleCount, 0);
    const std::vector<TextLine> lines = linesOf(text);
    LineFates fates{std::vector<bool>(lines.size(), false), {}};
    walkObjects(text, lines, [&](const ObjectInText& object) {
        applyRulesToObject(text, object, rules, outcome.counts, fates, formPath);
    });
    if (fates.renamed.empty() && std::find(fates.removed.begin(), fates.removed.end(), true) == fates.removed.end()) {
        outcome.text = std::string(text);
        return outcome;
    }
    outcome.text = writeLineFates(text, lines, fates);
    outcome.changed = true;
    return outcome;
}

void forEachStoredProperty(std::string_view text, const std::function<void(const StoredProperty&)>& found)
{
    const std::vector<TextLine> lines = linesOf(text);
    walkObjects(text, lines, [&](const ObjectInText& object) {
        for (const auto& property : object.properties)
            found({object.className, object.path,
                   text.substr(property.nameBegin, property.nameEnd - property.nameBegin)});
    });
}

} // namespace quillbox
