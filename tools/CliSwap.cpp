#include "Cli.h"

#include "FileIo.h"
#include "SwapFiles.h"
#include "UnitPath.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace quillbox::cli {

namespace {

void printLine(std::string_view label, std::string_view text)
{
    std::string line;
    line.reserve(label.size() + text.size() + 1);
    line.append(label).append(text).push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// Each report goes out as soon as it is made, so a failure shows the file and the step it stopped at.
class PrintedProgress : public SwapProgress {
public:
    void ShowFile(const std::string& formPath) override { printLine("File: ", formPath); }
    void ShowStatus(const std::string& status) override { printLine("Status: ", status); }
    void ShowTotal(int changedLines) override { printLine("Total: ", std::to_string(changedLines)); }
    void ShowSkipped(const std::string& formPath, const std::string& sameAs) override
    {
        printLine("Skipped: ", formPath + " (the same file as " + sameAs + ")");
    }
};

// A file with other names (hard links) is replaced under the name given only: the others keep the old content.
void reportHardLinks(const std::vector<std::string>& formFiles)
{
    for (const auto& formPath : formFiles) {
        for (const auto& path : {formPath, findUnitFile(formPath).value_or(std::string())}) {
            const auto stamp = path.empty() ? std::nullopt : fileStamp(path);
            if (stamp && stamp->links > 1)
                printLine("Hard links: ", path + " has " + std::to_string(stamp->links)
                                              + " names; the others keep the old content");
        }
    }
}

} // namespace

int swap(const Arguments& args)
{
    Lines srcNames;
    Lines dstNames;
    bool makeBackups = false;
    std::vector<std::string> formFiles;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-') {
            formFiles.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--backup") {
            makeBackups = true;
        } else if (arg == "--pair" && i + 1 < args.size()) {
            const std::string& pair = args[++i];
            const auto equals = pair.find('=');
            if (equals == std::string::npos || equals == 0)
                throw UsageError{};
            srcNames.push_back(pair.substr(0, equals));
            dstNames.push_back(pair.substr(equals + 1));
        } else {
            throw UsageError{};
        }
    }
    if (srcNames.empty() || formFiles.empty())
        throw UsageError{};

    reportHardLinks(formFiles);
    PrintedProgress progress;
    const int changed = SwapFiles(formFiles, srcNames, dstNames, makeBackups, progress);
    printLine("Swapped ", std::to_string(changed) + " times in " + std::to_string(2 * formFiles.size())
                              + " file(s).");
    std::fflush(stdout);
    return 0;
}

} // namespace quillbox::cli
