/*
 * Turns a pair's result into warning lines, each led by a file's path and a colon; a result with
 * nothing to report gives an empty list.
 */
#include "swap/RunWarnings.h"

namespace quillbox {

std::vector<std::string> usesWarningsOf(const UnitFileResult& unit)
{
    // A C++ header's units are #include lines, named as such.
    const bool header = unit.path.size() > 2 && (unit.path.ends_with(".h") || unit.path.ends_with(".H"));
    const std::string where = header ? "the header" : "a uses clause";
    std::vector<std::string> warnings;
    for (const auto& warning : unit.usesWarnings) {
        // Without a unit name only the class can be told, and the reason is left out. With
        // unitName Grids and reason r, a .pas unit gets "add Grids to a uses clause by hand (r)".
        const std::string what = warning.unitName.empty()
            ? "the unit of " + warning.className + " is not known; add it to " + where + " by hand"
            : "add " + warning.unitName + " to " + where + " by hand (" + warning.reason + ")";
        warnings.push_back(unit.path + ": " + what);
    }
    return warnings;
}

std::vector<std::string> missingResourceWarningsOf(const SwapFileResult& result)
{
    // The first unit speaks for the pair; the form's path stands in where there is none, as
    // front() needs a non-empty list.
    const std::string& unit = result.units.empty() ? result.formPath : result.units.front().path;
    std::vector<std::string> warnings;
    for (const auto& missing : result.missingResources)
        warnings.push_back(unit + ": the resource file " + missing + " it includes does not exist");
    return warnings;
}

std::vector<std::string> pairWarningsOf(const SwapFileResult& result)
{
    std::vector<std::string> warnings;
    // Each call returns a fresh list, so its strings can be moved although result is const.
    for (const auto& unit : result.units)
        for (auto& warning : usesWarningsOf(unit))
            warnings.push_back(std::move(warning));
    for (auto& warning : missingResourceWarningsOf(result))
        warnings.push_back(std::move(warning));
    return warnings;
}

} // namespace quillbox
