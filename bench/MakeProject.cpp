// quillbox-make-project: writes a generated Delphi project (form files with their units) for the comparison
// script, or prints the pairs it was made for.

#include "form/Conversions.h"
#include "ProjectGenerator.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace {

constexpr std::string_view usage =
    "usage: quillbox-make-project [--nested] DIR FORMS [FORM_BYTES [UNIT_BYTES]]\n"
    "           writes DIR/FormNNNN.dfm and .pas; with --nested in folders of a real project's shape\n"
    "           (DIR/ModuleN/FormNNNN.dfm, every third in ModuleN/Dialogs/, every fifth a text form)\n"
    "       quillbox-make-project --pairs [N]  prints the pairs, SRC=DST a line: the ten of the generated\n"
    "           projects, or N pairs, the ten first and then made-up names that occur nowhere (N at most 6240)\n";

// The whole argument must be a decimal number above zero: from_chars takes no plus sign or leading
// blank, and the end check turns down 20k. After 20k or 0, value has changed although the result
// is false, so it must not be used then.
bool parseSize(std::string_view text, std::size_t& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value > 0;
}

// Four digits at least, so that names up to Form9999 sort in order: 7 gives Form0007, and 12345
// stays whole.
std::string numbered(std::size_t n)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    std::string name(digits, end);
    if (name.size() < 4)
        name.insert(0, 4 - name.size(), '0');
    return "Form" + name;
}

// Where form k goes in a nested project: fifty forms to a module folder, every third in a subfolder of it.
std::filesystem::path nestedFolder(const std::filesystem::path& dir, std::size_t k)
{
    // k counts from 1, so the subtraction keeps 50 in Module1 and starts Module2 at 51.
    std::filesystem::path folder = dir / ("Module" + std::to_string((k - 1) / 50 + 1));
    if (k % 3 == 0)
        folder /= "Dialogs";
    return folder;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace quillbox;
    if ((argc == 2 || argc == 3) && std::string_view(argv[1]) == "--pairs") {
        std::size_t count = bench::sourceNames.size();
        // The upper limit makes sure that makePairs can supply as many pairs as were asked for.
        if (argc == 3 && (!parseSize(argv[2], count) || count > bench::manyPairsLimit)) {
            std::fputs(usage.data(), stderr);
            return 2;
        }
        Lines sources;
        Lines destinations;
        bench::makePairs(count, sources, destinations);
        for (std::size_t k = 0; k < sources.size(); ++k)
            std::printf("%s=%s\n", sources[k].c_str(), destinations[k].c_str());
        return 0;
    }
    const bool nested = argc > 1 && std::string_view(argv[1]) == "--nested";
    if (nested) {
        // Dropping the option leaves DIR in argv[1] and FORMS in argv[2], so the code below serves
        // both ways of calling.
        --argc;
        ++argv;
    }
    std::size_t forms = 0;
    std::size_t formBytes = 20 * 1024;
    std::size_t unitBytes = 50 * 1024;
    // The argument count is tested first, so argv[2] is read only when it is there; sizes left out
    // keep their defaults.
    if (argc < 3 || argc > 5 || !parseSize(argv[2], forms) || (argc > 3 && !parseSize(argv[3], formBytes))
        || (argc > 4 && !parseSize(argv[4], unitBytes))) {
        std::fputs(usage.data(), stderr);
        return 2;
    }
    try {
        const std::filesystem::path dir(argv[1]);
        std::filesystem::create_directories(dir);
        for (std::size_t k = 1; k <= forms; ++k) {
            // The seed is the form's number, so the same arguments give the same form text and
            // units again.
            const auto seed = static_cast<unsigned>(k);
            const std::filesystem::path folder = nested ? nestedFolder(dir, k) : dir;
            std::filesystem::create_directories(folder);
            const std::string base = (folder / numbered(k)).string();
            std::string form = bench::makeFormFile(formBytes, seed);
            // Independent of the folder rule: form 15 is a text form and also lies in Dialogs.
            if (nested && k % 5 == 0) {
                std::string text;
                ConvertFormToDesignerText(form, text);
                form = std::move(text);
            }
            bench::writeGeneratedFile(base + ".dfm", form);
            bench::writeGeneratedFile(base + ".pas", bench::makeUnitText(unitBytes, seed));
        }
    } catch (const std::exception& e) {
        // Files written before the failure stay on disk.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
