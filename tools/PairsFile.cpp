/*
 * Reads the pairs to swap from options and files, checks them, and warns of pairs that chain or
 * match nothing. Source names, destination names and extras are parallel lists, and both addPair
 * and readPairsFile append to them only once all they read has passed. The text helpers at the top
 * work on views into the caller's text, so nothing is copied until a pair or rule is accepted. The
 * warnings look up all sources at once through PairTables and give pairs by their index in the
 * lists.
 */
#include "PairsFile.h"

#include "Cli.h"

#include "base/AnsiCase.h"
#include "base/Error.h"
#include "base/SameName.h"
#include "files/FileIo.h"
#include "replace/PairTables.h"

#include <algorithm>

namespace quillbox::cli {

namespace {

// Takes off blanks and tabs only, and returns a view that lives as long as the text does. Text of
// nothing but blanks gives an empty view.
std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool startsIdentifier(char c)
{
    // The cast matters where char is signed: a byte of 0x80 or more would be negative and fail the
    // last test. Such bytes count as letters, so names with characters beyond ASCII are accepted
    // whatever their encoding.
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_' || byte >= 0x80;
}

bool isIdentifier(std::string_view name)
{
    if (name.empty() || !startsIdentifier(name.front()))
        return false;
    for (const char c : name) {
        if (!startsIdentifier(c) && !(c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

bool isUnitName(std::string_view name)
{
    // Checks the name piece by piece between dots: "Vcl.Grids" is read as "Vcl", then from index 4
    // as "Grids". An empty piece is no identifier, so "Vcl.", ".Grids" and "Vcl..Grids" all fail.
    std::size_t begin = 0;
    for (;;) {
        const auto dot = name.find('.', begin);
        if (!isIdentifier(name.substr(begin, dot == std::string_view::npos ? std::string_view::npos : dot - begin)))
            return false;
        if (dot == std::string_view::npos)
            return true;
        begin = dot + 1;
    }
}

std::vector<std::string_view> wordsOf(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != std::string_view::npos) {
        // The last word has no blank after it; min turns npos into the end of the text.
        const auto end = std::min(text.find_first_of(" \t", at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// The destination and its unit of "DST" or "DST in UNIT"; a destination of other words stays whole, for the
// pair check to refuse.
std::pair<std::string_view, std::string_view> destinationAndUnit(std::string_view text)
{
    // "TNew in Vcl.Grids" has three words and gives TNew and Vcl.Grids. "TNew Vcl.Grids" has two
    // and stays whole, and pairProblem then refuses it for its blank.
    const auto words = wordsOf(text);
    if (words.size() == 3 && isSameName(words[1], "in"))
        return {words[0], words[2]};
    return {text, {}};
}

// The problem with a pair's unit, if any.
std::optional<std::string> unitProblem(std::string_view unit)
{
    if (!unit.empty() && !isUnitName(unit))
        return "'" + std::string(unit) + "' is not a unit name";
    return std::nullopt;
}

// The rules of a rule line ("drop A, B" or "rename A = B, C = D"); a problem when it is none.
std::optional<std::string> readRules(std::string_view line, std::vector<PropertyRule>& rules)
{
    const auto blank = std::min(line.find_first_of(" \t"), line.size());
    const std::string_view word = line.substr(0, blank);
    const std::string_view rest = line.substr(blank);
    PropertyRule::Kind kind;
    if (isSameName(word, "drop"))
        kind = PropertyRule::Kind::Drop;
    else if (isSameName(word, "rename"))
        kind = PropertyRule::Kind::Rename;
    else
        return "'" + std::string(word) + "' is not a rule (drop or rename)";
    // Gathered apart and added to rules only at the end, so a line with a mistake in its second
    // item leaves no rule of its first behind.
    std::vector<PropertyRule> read;
    std::size_t at = 0;
    // Runs while at is not past the size, not only below it, so that an empty last item is seen
    // and refused. With "drop A," rest is " A," of size 3: the comma at 2 sets at to 3, and one
    // more turn reads an empty name. Without a last comma, at becomes size + 1 and the loop ends.
    // A bare "drop" fails in the same way.
    while (at <= rest.size()) {
        const auto comma = std::min(rest.find(',', at), rest.size());
        const std::string_view item = trimmed(rest.substr(at, comma - at));
        at = comma + 1;
        PropertyRule rule;
        rule.kind = kind;
        if (kind == PropertyRule::Kind::Drop) {
            rule.name = item;
        } else {
            const auto equals = item.find('=');
            if (equals == std::string_view::npos)
                return "'" + std::string(item) + "' is not NAME = NEWNAME";
            rule.name = trimmed(item.substr(0, equals));
            rule.newName = trimmed(item.substr(equals + 1));
            // Property names may be dotted, as in Font.Color, so the check for unit names serves
            // for them as well.
            if (!isUnitName(rule.newName))
                return "'" + rule.newName + "' is not a property name";
        }
        if (!isUnitName(rule.name))
            return "'" + rule.name + "' is not a property name";
        read.push_back(std::move(rule));
    }
    rules.insert(rules.end(), read.begin(), read.end());
    return std::nullopt;
}

bool startsWithRuleWord(std::string_view line)
{
    const auto end = std::min(line.find_first_of(" \t="), line.size());
    const std::string_view word = line.substr(0, end);
    return isSameName(word, "drop") || isSameName(word, "rename");
}

} // namespace

// Returns the first problem found, or nothing when the pair is good. Both names must be plain
// identifiers without dots, so a destination with its scope in front is refused; its unit is given
// with "in" instead. The empty checks come first for the sake of their clearer messages.
std::optional<std::string> pairProblem(std::string_view source, std::string_view destination)
{
    if (source.empty())
        return "the source is empty";
    if (destination.empty())
        return "the destination is empty";
    for (const std::string_view name : {source, destination}) {
        if (!isIdentifier(name))
            return formatMessage(msg::invalidName, name);
    }
    if (isSameName(source, destination))
        return std::string("Source and Destination can't be the same!");
    return std::nullopt;
}

// For callers that need the names alone: the unit is still checked, then dropped with the local
// extras.
void addPair(std::string_view pair, Lines& srcNames, Lines& dstNames)
{
    std::vector<PairExtras> extras;
    addPair(pair, srcNames, dstNames, extras);
}

void addPair(std::string_view pair, Lines& srcNames, Lines& dstNames, std::vector<PairExtras>& extras)
{
    // Splits at the first equals sign; in "A=B=C" the destination is "B=C", which pairProblem
    // refuses as a name.
    const auto equals = pair.find('=');
    const std::string given = "--pair '" + std::string(pair) + "': ";
    if (equals == std::string_view::npos)
        throw UsageError{given + "is not SRC=DST"};
    const std::string_view source = trimmed(pair.substr(0, equals));
    const auto [destination, unit] = destinationAndUnit(trimmed(pair.substr(equals + 1)));
    if (const auto problem = pairProblem(source, destination))
        throw UsageError{given + *problem};
    if (const auto problem = unitProblem(unit))
        throw UsageError{given + *problem};
    srcNames.emplace_back(source);
    dstNames.emplace_back(destination);
    // srcNames already holds the new pair, hence the - 1: pairs added earlier without extras get
    // empty ones, and the new entry lands at the index of its pair.
    extras.resize(srcNames.size() - 1);
    extras.push_back({std::string(unit), {}});
}

void readPairsFile(const std::string& path, Lines& srcNames, Lines& dstNames)
{
    std::vector<PairExtras> extras;
    readPairsFile(path, srcNames, dstNames, extras);
}

void readPairsFile(const std::string& path, Lines& srcNames, Lines& dstNames, std::vector<PairExtras>& extras)
{
    const Lines lines = splitLines(readFile(path));
    // The file is read into lists of its own, so a bad line throws with the caller's lists
    // unchanged.
    Lines sources;
    Lines destinations;
    std::vector<PairExtras> read;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = trimmed(lines[n]);
        if (line.empty() || line.front() == '#')
            continue;
        const std::string where = std::string(path) + " line " + std::to_string(n + 1) + ": '" + std::string(line) + "'";
        // Looks at the untrimmed line, since trimming has removed the indent. The line is not
        // empty here, or the check above would have skipped it.
        const bool indented = lines[n].front() == ' ' || lines[n].front() == '\t';
        // An indented line is a rule when it starts with a rule word or has no equals sign. The
        // word is needed for "  rename A = B", which would otherwise look like a pair, while an
        // indented "  TOld=TNew" is still read as a pair.
        if (indented && (startsWithRuleWord(line) || line.find('=') == std::string_view::npos)) {
            if (read.empty())
                throw UsageError{where + ": a rule before any pair"};
            // A rule belongs to the nearest pair above it in the same file; read starts empty for
            // each file, so it cannot reach a pair of an earlier one.
            if (const auto problem = readRules(line, read.back().rules))
                throw UsageError{where + ": " + *problem};
            continue;
        }
        const auto equals = line.find('=');
        const std::string_view source = trimmed(line.substr(0, equals));
        // Must come before the destination is cut out: with no equals sign, equals + 1 wraps to 0
        // and the whole line would be taken as the destination.
        if (equals == std::string_view::npos || source.empty())
            throw UsageError{where + " is not SRC=DST"};
        const auto [destination, unit] = destinationAndUnit(trimmed(line.substr(equals + 1)));
        if (const auto problem = pairProblem(source, destination))
            throw UsageError{where + ": " + *problem};
        if (const auto problem = unitProblem(unit))
            throw UsageError{where + ": " + *problem};
        sources.emplace_back(source);
        destinations.emplace_back(destination);
        read.push_back({std::string(unit), {}});
    }
    // Must stand before the inserts, while srcNames still has its old size: it fills gaps left by
    // pairs without extras, so that the new extras start at the index of the first new pair.
    extras.resize(srcNames.size());
    srcNames.insert(srcNames.end(), sources.begin(), sources.end());
    dstNames.insert(dstNames.end(), destinations.begin(), destinations.end());
    extras.insert(extras.end(), read.begin(), read.end());
}

std::vector<std::string> chainWarnings(const Lines& srcNames, const Lines& dstNames, Match match)
{
    // The sources a destination holds, found through one tree of every source, so that many pairs cost no
    // comparison of each with each.
    return chainWarnings(PairTables(srcNames, dstNames), srcNames, dstNames, match);
}

// Pairs are taken to work in order, so only a later pair can change what an earlier one puts in.
// With A=B and B=C, pair 0 has the destination B, which is the source of pair 1, and one warning
// names both. With B=C before A=B there is none. Each pair gets at most one warning, for the
// nearest later pair.
std::vector<std::string> chainWarnings(const PairTables& tables, const Lines& srcNames, const Lines& dstNames,
                                       Match match)
{
    std::vector<std::string> warnings;
    const std::size_t count = std::min(srcNames.size(), dstNames.size());
    for (std::size_t k = 0; k < count; ++k) {
        const std::string& destination = dstNames[k];
        std::size_t first = count;  // the first later pair that replaces what this one puts in
        // Keys come in the order they are found in the text, not by pair, so the smallest index
        // above k is kept.
        const auto chainsWith = [&](std::uint32_t later) {
            if (later > k && later < first)
                first = later;
        };
        if (match == Match::WholeWord) {
            // A whole word is replaced only where it stands alone: the destination itself is the source.
            if (!destination.empty()) {
                // A source that is only the beginning of the destination does not count, which is
                // why the sizes are compared: TGrid is no match for TGridEx here.
                tables.forEachKeyAt(destination, 0, [&](std::uint32_t later) {
                    if (tables.pair(later).key().size() == destination.size())
                        chainsWith(later);
                });
            }
        } else {
            tables.forEachKeyIn(destination, chainsWith);
        }
        if (first == count)
            continue;
        warnings.push_back("the pairs " + std::string(srcNames[k]) + "=" + std::string(dstNames[k]) + " and "
                           + std::string(srcNames[first]) + "=" + std::string(dstNames[first])
                           + " chain: the second replaces what the first puts in");
    }
    return warnings;
}

namespace {

// For each pair, whether an earlier pair's destination holds its source: the run itself can make it.
std::vector<bool> madeByEarlierPairs(const PairTables& tables, const Lines& dstNames, std::size_t count)
{
    // With TA=TB and TB=TC, made[1] becomes true: TB need not stand in any text beforehand, as the
    // first pair can put it there, so no warning is due. An occurrence inside a longer destination
    // counts too, whatever the match mode.
    std::vector<bool> made(count, false);
    for (std::size_t earlier = 0; earlier < count; ++earlier) {
        tables.forEachKeyIn(dstNames[earlier], [&](std::uint32_t k) {
            if (k > earlier)
                made[k] = true;
        });
    }
    return made;
}

std::vector<std::string> warningsOfUnseen(const Lines& srcNames, const Lines& dstNames, const std::vector<bool>& seen)
{
    std::vector<std::string> warnings;
    for (std::size_t k = 0; k < seen.size(); ++k) {
        if (!seen[k])
            warnings.push_back("the pair " + srcNames[k] + "=" + dstNames[k] + " matches nothing in the forms and units "
                               "of the run");
    }
    return warnings;
}

} // namespace

std::vector<std::string> unmatchedWarnings(const Lines& srcNames, const Lines& dstNames,
                                           const std::function<bool(std::string& text)>& texts)
{
    // Should the lists differ in length, only the pairs that have both names are looked at.
    const std::size_t count = std::min(srcNames.size(), dstNames.size());
    // One tree of every source finds all of them in a text in one pass, however many pairs there are.
    const PairTables tables(srcNames, dstNames);
    std::vector<bool> seen = madeByEarlierPairs(tables, dstNames, count);
    // Counts the pairs still to be found, so the reading of texts can stop as soon as it reaches
    // 0. When earlier pairs make every source, texts is not called at all.
    std::size_t unseen = static_cast<std::size_t>(std::count(seen.begin(), seen.end(), false));
    std::string text;
    while (unseen > 0 && texts(text)) {
        tables.forEachKeyIn(text, [&](std::uint32_t k) {
            // A source can stand in a text many times. Counting it down only the first time keeps
            // unseen right; a second time would end the search early or wrap the unsigned count.
            if (!seen[k]) {
                seen[k] = true;
                --unseen;
            }
        });
    }
    return warningsOfUnseen(srcNames, dstNames, seen);
}

std::vector<std::string> unmatchedWarnings(const Lines& srcNames, const Lines& dstNames,
                                           const std::vector<bool>& sourcesFound)
{
    return unmatchedWarnings(PairTables(srcNames, dstNames), srcNames, dstNames, sourcesFound);
}

std::vector<std::string> unmatchedWarnings(const PairTables& tables, const Lines& srcNames, const Lines& dstNames,
                                           const std::vector<bool>& sourcesFound)
{
    const std::size_t count = std::min(srcNames.size(), dstNames.size());
    std::vector<bool> seen = madeByEarlierPairs(tables, dstNames, count);
    // sourcesFound may be shorter than the pair lists; a pair beyond its end counts as not found
    // and is warned of unless an earlier pair makes its source.
    for (std::size_t k = 0; k < count && k < sourcesFound.size(); ++k)
        seen[k] = seen[k] || sourcesFound[k];
    return warningsOfUnseen(srcNames, dstNames, seen);
}

} // namespace quillbox::cli
