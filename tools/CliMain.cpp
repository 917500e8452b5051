#include "Cli.h"

#include "Error.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view usage =
    "usage: quillbox-cli to-text FORM [OUT]\n"
    "       quillbox-cli to-form TEXT OUT\n"
    "       quillbox-cli swap --pair SRC=DST [--pair SRC=DST ...] [--backup] FORM...\n"
    "       quillbox-cli convert --to text|binary FORM...\n";

struct Command {
    std::string_view name;
    int (*run)(const quillbox::cli::Arguments&);
};

constexpr Command commands[] = {
    {"to-text", quillbox::cli::toText},
    {"to-form", quillbox::cli::toForm},
    {"swap", quillbox::cli::swap},
    {"convert", quillbox::cli::convertFormat},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(usage.data(), stderr);
        return 2;
    }
    const std::string_view name = argv[1];
    for (const auto& command : commands) {
        if (command.name != name)
            continue;
        try {
            return command.run(quillbox::cli::Arguments(argv + 2, argv + argc));
        } catch (const quillbox::Error& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        } catch (const quillbox::cli::UsageError&) {
            std::fputs(usage.data(), stderr);
            return 2;
        }
    }
    std::fputs(usage.data(), stderr);
    return 2;
}
