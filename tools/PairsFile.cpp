#include "PairsFile.h"

#include "Cli.h"
#include "files/FileIo.h"

namespace quillbox::cli {

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

bool addPair(std::string_view pair, Lines& srcNames, Lines& dstNames)
{
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos || equals == 0)
        return false;
    srcNames.emplace_back(pair.substr(0, equals));
    dstNames.emplace_back(pair.substr(equals + 1));
    return true;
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
        const std::string_view source = trimmed(line.substr(0, equals));
        if (equals == std::string_view::npos || source.empty())
            throw UsageError{path + " line " + std::to_string(n + 1) + ": '" + std::string(line)
                             + "' is not SRC=DST"};
        sources.emplace_back(source);
        destinations.emplace_back(trimmed(line.substr(equals + 1)));
    }
    srcNames.insert(srcNames.end(), sources.begin(), sources.end());
    dstNames.insert(dstNames.end(), destinations.begin(), destinations.end());
}

} // namespace quillbox::cli
