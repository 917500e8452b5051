#include "PairsFile.h"

#include "Cli.h"

#include "base/AnsiCase.h"
#include "base/Error.h"
#include "base/SameName.h"
#include "files/FileIo.h"

#include <algorithm>

namespace quillbox::cli {

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool startsIdentifier(char c)
{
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

} // namespace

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

void addPair(std::string_view pair, Lines& srcNames, Lines& dstNames)
{
    const auto equals = pair.find('=');
    const std::string given = "--pair '" + std::string(pair) + "': ";
    if (equals == std::string_view::npos)
        throw UsageError{given + "is not SRC=DST"};
    const std::string_view source = trimmed(pair.substr(0, equals));
    const std::string_view destination = trimmed(pair.substr(equals + 1));
    if (const auto problem = pairProblem(source, destination))
        throw UsageError{given + *problem};
    srcNames.emplace_back(source);
    dstNames.emplace_back(destination);
}

void readPairsFile(const std::string& path, Lines& srcNames, Lines& dstNames)
{
    const Lines lines = splitLines(readFile(path));
    Lines sources;
    Lines destinations;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = trimmed(lines[n]);
        if (line.empty() || line.front() == '#')
            continue;
        const auto equals = line.find('=');
        const std::string where = std::string(path) + " line " + std::to_string(n + 1) + ": '" + std::string(line) + "'";
        const std::string_view source = trimmed(line.substr(0, equals));
        if (equals == std::string_view::npos || source.empty())
            throw UsageError{where + " is not SRC=DST"};
        const std::string_view destination = trimmed(line.substr(equals + 1));
        if (const auto problem = pairProblem(source, destination))
            throw UsageError{where + ": " + *problem};
        sources.emplace_back(source);
        destinations.emplace_back(destination);
    }
    srcNames.insert(srcNames.end(), sources.begin(), sources.end());
    dstNames.insert(dstNames.end(), destinations.begin(), destinations.end());
}

std::vector<std::string> chainWarnings(const Lines& srcNames, const Lines& dstNames, Match match)
{
    std::vector<std::string> warnings;
    for (std::size_t k = 0; k < srcNames.size() && k < dstNames.size(); ++k) {
        const std::string destination = ansiLower(dstNames[k]);
        for (std::size_t later = k + 1; later < srcNames.size() && later < dstNames.size(); ++later) {
            const bool chains = match == Match::WholeWord
                                    ? destination == ansiLower(srcNames[later])
                                    : findFolded(ansiLower(srcNames[later]), destination) != std::string::npos;
            if (!chains)
                continue;
            warnings.push_back("the pairs " + std::string(srcNames[k]) + "=" + std::string(dstNames[k]) + " and "
                               + std::string(srcNames[later]) + "=" + std::string(dstNames[later])
                               + " chain: the second replaces what the first puts in");
            break;
        }
    }
    return warnings;
}

std::vector<std::string> unmatchedWarnings(const Lines& srcNames, const Lines& dstNames,
                                           const std::function<bool(std::string& text)>& texts)
{
    const std::size_t count = std::min(srcNames.size(), dstNames.size());
    std::vector<std::string> keys;
    std::vector<std::size_t> unfound;
    for (std::size_t k = 0; k < count; ++k) {
        keys.push_back(ansiLower(srcNames[k]));
        bool madeEarlier = false;
        for (std::size_t earlier = 0; earlier < k && !madeEarlier; ++earlier)
            madeEarlier = findFolded(keys[k], dstNames[earlier]) != std::string::npos;
        if (!madeEarlier)
            unfound.push_back(k);
    }
    std::string text;
    while (!unfound.empty() && texts(text)) {
        std::erase_if(unfound, [&](std::size_t k) { return findFolded(keys[k], text) != std::string::npos; });
    }
    std::vector<std::string> warnings;
    for (const std::size_t k : unfound)
        warnings.push_back("the pair " + srcNames[k] + "=" + dstNames[k] + " matches nothing in the forms and units "
                           "of the run");
    return warnings;
}

} // namespace quillbox::cli
