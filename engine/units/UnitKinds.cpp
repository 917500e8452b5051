#include "units/UnitKinds.h"

#include "base/SameName.h"
#include "units/UnitPath.h"

#include <algorithm>

namespace quillbox {

namespace {

constexpr std::string_view pascalExtensions[] = {"pas"};
constexpr UnitFileKind pascalFiles[] = {{pascalExtensions, "pbk"}};

// C++Builder (X.h with X.cpp) and Lazarus (X.lfm with X.pas or X.pp) units are rows of their own here, each
// with its files and its text end.
constexpr UnitKind kinds[] = {
    {"Pascal", {}, pascalFiles, TextEnd::CtrlZ, true},
};

bool goesWith(const UnitKind& kind, std::string_view formPath)
{
    return kind.formExtensions.empty()
        || std::any_of(kind.formExtensions.begin(), kind.formExtensions.end(),
                       [&](std::string_view extension) { return hasExtension(formPath, extension); });
}

} // namespace

std::span<const UnitKind> unitKinds()
{
    return kinds;
}

const UnitKind& pascalUnit()
{
    return kinds[0];
}

bool hasExtension(std::string_view name, std::string_view extension)
{
    return name.size() > extension.size() && name[name.size() - extension.size() - 1] == '.'
        && isSameName(name.substr(name.size() - extension.size()), extension);
}

std::optional<FormUnits> findFormUnits(std::string_view formPath)
{
    for (const UnitKind& kind : kinds) {
        if (!goesWith(kind, formPath))
            continue;
        FormUnits units{&kind, {}};
        for (const UnitFileKind& file : kind.files) {
            for (const std::string_view extension : file.extensions) {
                if (auto found = findSibling(formPath, extension)) {
                    units.paths.push_back(std::move(*found));
                    break;
                }
            }
            if (units.paths.size() != static_cast<std::size_t>(&file - kind.files.data()) + 1)
                break;
        }
        if (units.paths.size() == kind.files.size())
            return units;
    }
    return std::nullopt;
}

std::string missingUnitPath(std::string_view formPath)
{
    for (const UnitKind& kind : kinds) {
        if (goesWith(kind, formPath))
            return siblingPath(formPath, kind.files.front().extensions.front());
    }
    return siblingPath(formPath, pascalUnit().files.front().extensions.front());
}

} // namespace quillbox
