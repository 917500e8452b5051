#pragma once

#include "Cli.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbox::cli {

// The arguments of a command taken apart: the options in the order given, and the operands.
struct ParsedArguments {
    std::vector<std::pair<std::string_view, std::string>> options;  // option name, value ("" for a flag)
    std::vector<std::string> operands;

    bool has(std::string_view name) const;
    std::vector<std::string> values(std::string_view name) const;
};

// Splits args by the option table. An argument starting with "-" is an option, up to a "--" after which all
// are operands; a lone "-" is an operand. Raises UsageError for an option the table does not hold, and for
// one that lacks its value or has a value it does not take.
ParsedArguments parseArguments(const Arguments& args, std::span<const Option> options);

// Whether --help stands among the options of args (before any "--").
bool asksForHelp(const Arguments& args);

// The usage line and option table of a command, as --help prints it.
std::string commandHelp(const Command& command);

} // namespace quillbox::cli
