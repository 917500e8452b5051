#include "Cli.h"
#include "CliMessages.h"
#include "Options.h"

#include "base/Error.h"

#include <cstdio>
#include <string>
#include <string_view>

#ifndef QUILLBOX_VERSION
#define QUILLBOX_VERSION "unknown"
#endif

namespace {

using namespace quillbox::cli;

// Every command of the tool, in the order --help lists them.
constexpr const Command* commands[] = {
    &toTextCommand,
    &toFormCommand,
    &swapCommand,
    &convertCommand,
    &propertiesCommand,
};

std::string overallHelp()
{
    std::string help = "usage: quillbox-cli COMMAND [OPTION]... ARGUMENT...\n"
                       "       quillbox-cli --help | --version\n"
                       "Swaps component classes in Delphi form files and their units.\n\ncommands:\n";
    for (const Command* command : commands) {
        std::string line = "  ";
        line.append(command->name).append(" ").append(command->operands);
        if (line.size() < 34)
            line.append(34 - line.size(), ' ');
        else
            line.append("\n").append(34, ' ');
        help.append(line).append(command->summary).append("\n");
    }
    help += "\n'quillbox-cli COMMAND --help' shows the options of a command.\n";
    return help;
}

int printToStdout(const std::string& text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written ? 0 : 1;
}

// One line naming the problem and where to read more.
int usageError(std::string_view command, std::string_view problem)
{
    std::string line = "quillbox-cli: ";
    std::string helpCall = "quillbox-cli --help";
    if (!command.empty()) {
        line.append(command).append(": ");
        helpCall = "quillbox-cli " + std::string(command) + " --help";
    }
    line.append(problem).append(" (see '").append(helpCall).append("')");
    printShown(stderr, line);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usageError({}, "no command given");
    const std::string_view name = argv[1];
    if (name == "--help" || name == "-h")
        return printToStdout(overallHelp());
    if (name == "--version")
        return printToStdout("quillbox-cli " QUILLBOX_VERSION "\n");
    for (const Command* command : commands) {
        if (command->name != name)
            continue;
        const Arguments args(argv + 2, argv + argc);
        if (asksForHelp(args))
            return printToStdout(commandHelp(*command));
        try {
            return quillbox::withOutOfMemoryReported([&] { return command->run(args); });
        } catch (const quillbox::Error& e) {
            printShown(stderr, failureText(e));
            return 1;
        } catch (const UsageError& e) {
            return usageError(name, e.problem.empty() ? "wrong arguments" : e.problem);
        }
    }
    return usageError({}, "unknown command '" + std::string(name) + "'");
}
