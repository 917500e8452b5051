/*
 * Picks the command named by the first argument, runs it and turns the outcome into the exit
 * status. Both entry points hand their arguments to runCommandLine, which answers --help and
 * --version itself and otherwise looks the name up in the commands table, the same table the help
 * list is built from. A command's own return value is passed on; a quillbox::Error ends in 1 and
 * wrong arguments in 2, each with a line on standard error.
 */
#include "Cli.h"
#include "CliMessages.h"
#include "Options.h"

#include "base/Error.h"
#ifdef _WIN32
#include "files/windows/Console.h"
#endif

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#ifndef QUILLBOX_VERSION
// Has to be a string literal: --version joins it to the text around it at compile time.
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
        // Summaries start at column 34. "  to-text FORM [OUT]" has 20 characters and gets 14
        // spaces; the convert line has exactly 34, so its summary goes on the next line instead of
        // running into the operands.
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
    // A full disk may show only when the buffer is flushed, so status 0 needs both the write and
    // the flush to succeed.
    return std::fflush(stdout) == 0 && written ? 0 : 1;
}

// One line naming the problem and where to read more.
int usageError(std::string_view command, std::string_view problem)
{
    std::string line = "quillbox-cli: ";
    std::string helpCall = "quillbox-cli --help";
    // For convert the line reads "quillbox-cli: convert: no form files given (see 'quillbox-cli
    // convert --help')".
    if (!command.empty()) {
        line.append(command).append(": ");
        helpCall = "quillbox-cli " + std::string(command) + " --help";
    }
    line.append(problem).append(" (see '").append(helpCall).append("')");
    printShown(stderr, line);
    return 2;
}

int runCommandLine(int argc, char** argv)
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
        // Asked before the handler runs, so help is given even when the other arguments are wrong.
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

} // namespace

#ifdef _WIN32
// Windows gives the arguments as UTF-16: converted to UTF-8 once, as every path is kept in the program; the
// standard streams carry bytes (no LF to CR LF) and the console shows UTF-8.
int wmain(int argc, wchar_t** argv)
{
    quillbox::files::useStandardStreamsForBytes();
    // Owns the bytes that pointers refers to, so it must stay alive and unchanged until
    // runCommandLine returns.
    std::vector<std::string> arguments = quillbox::files::utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (auto& argument : arguments)
        pointers.push_back(argument.data());
    // Ends the list with a null pointer, as argv does.
    pointers.push_back(nullptr);
    return runCommandLine(argc, pointers.data());
}
#else
int main(int argc, char** argv)
{
    return runCommandLine(argc, argv);
}
#endif
