#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The commands of quillbox-cli. Each command is one row (a Command) defined beside its handler and listed once
// in CliMain.cpp; its options are a table from which both the parsing and its --help text come.
namespace quillbox::cli {

using Arguments = std::vector<std::string>;

// One option of a command: "--name" alone, or "--name VALUE" / "--name=VALUE" when valueName is set; with
// valueOptional, "--name" alone or "--name=VALUE" (its help shows "--name[=VALUE]").
struct Option {
    std::string_view name;
    std::string_view valueName;
    std::string_view help;
    bool valueOptional = false;
};

struct Command {
    std::string_view name;
    std::string_view operands;  // as in the usage line, after the options: "FORM [OUT]"
    std::string_view summary;
    std::span<const Option> options;
    // The arguments after the command's name in, the exit status out. Failures are raised as quillbox::Error,
    // wrong arguments as UsageError, and reported by the caller.
    int (*run)(const Arguments& args);
};

// Wrong arguments: exit status 2, with the problem on one line and a pointer to --help.
struct UsageError {
    std::string problem;
};

extern const Command toTextCommand;
extern const Command toFormCommand;
extern const Command swapCommand;
extern const Command convertCommand;
extern const Command propertiesCommand;

int toText(const Arguments& args);
int toForm(const Arguments& args);
int swap(const Arguments& args);
int convertFormat(const Arguments& args);
int properties(const Arguments& args);

} // namespace quillbox::cli
