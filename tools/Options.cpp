/*
 * Splits the arguments of a command by its option table and prints the help made from the same
 * table. parseArguments makes one pass and keeps the options in the order given; callers then ask
 * has and values, or walk the list themselves where the order between different options counts.
 */
#include "Options.h"

#include <algorithm>

namespace quillbox::cli {

bool ParsedArguments::has(std::string_view name) const
{
    return std::any_of(options.begin(), options.end(), [&](const auto& option) { return option.first == name; });
}

std::vector<std::string> ParsedArguments::values(std::string_view name) const
{
    std::vector<std::string> found;
    for (const auto& [optionName, value] : options) {
        if (optionName == name)
            found.push_back(value);
    }
    return found;
}

ParsedArguments parseArguments(const Arguments& args, std::span<const Option> options)
{
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Operands may stand between options; only "--" ends the options for good.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // The first equals sign splits, so "--pair=TOld=TNew" gives the name "--pair" and the
        // value "TOld=TNew". Without one, equals is npos and the name is the whole argument.
        const std::size_t equals = arg.find('=');
        const std::string_view name = std::string_view(arg).substr(0, equals);
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const Option& o) { return o.name == name; });
        if (option == options.end())
            throw UsageError{"unknown option '" + std::string(name) + "'"};
        // An optional value counts only when joined by an equals sign: in "--backup numbered" the
        // second word becomes an operand, as there is no telling it from one. The name stored is
        // the table's, not the view into arg, so the result does not hang on args staying alive.
        if (option->valueOptional) {
            parsed.options.emplace_back(option->name, equals == std::string::npos ? std::string()
                                                                                   : arg.substr(equals + 1));
        } else if (option->valueName.empty()) {
            if (equals != std::string::npos)
                throw UsageError{"option " + std::string(name) + " takes no value"};
            parsed.options.emplace_back(option->name, std::string());
        } else if (equals != std::string::npos) {
            parsed.options.emplace_back(option->name, arg.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            // The next argument is the value whatever it looks like, even with a leading dash, and
            // ++i keeps the loop from reading it again.
            parsed.options.emplace_back(option->name, args[++i]);
        } else {
            throw UsageError{"option " + std::string(name) + " needs a value (" + std::string(option->valueName)
                             + ")"};
        }
    }
    return parsed;
}

bool asksForHelp(const Arguments& args)
{
    // Looks at the raw arguments without the table, so help can be given even where parseArguments
    // would refuse them.
    for (const auto& arg : args) {
        if (arg == "--")
            return false;
        if (arg == "--help")
            return true;
    }
    return false;
}

std::string commandHelp(const Command& command)
{
    std::string help = "usage: quillbox-cli ";
    help.append(command.name);
    if (!command.options.empty())
        help += " [OPTION]...";
    if (!command.operands.empty())
        help.append(" ").append(command.operands);
    help.append("\n").append(command.summary).append("\n");
    if (command.options.empty())
        return help;
    help += "\noptions:\n";
    std::size_t width = 0;
    const auto spelled = [](const Option& option) {
        std::string text(option.name);
        if (option.valueOptional)
            text.append("[=").append(option.valueName).append("]");
        else if (!option.valueName.empty())
            text.append(" ").append(option.valueName);
        return text;
    };
    // Finds the widest spelling first, such as "--backup[=numbered]", so that the help texts line
    // up in one column. As width is the largest size, width + 2 - text.size() below is at least 2
    // and cannot wrap.
    for (const auto& option : command.options)
        width = std::max(width, spelled(option).size());
    for (const auto& option : command.options) {
        const std::string text = spelled(option);
        help.append("  ").append(text).append(width + 2 - text.size(), ' ').append(option.help).append("\n");
    }
    return help;
}

} // namespace quillbox::cli
