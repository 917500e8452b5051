#include "units/UnitKinds.h"

#include "base/SameName.h"
#include "files/FileIo.h"
#include "units/LazarusResources.h"
#include "units/UnitPath.h"
#include "base/TextLines.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace quillbox {

namespace {

constexpr std::string_view pascalExtensions[] = {"pas"};
constexpr UnitFileKind pascalFiles[] = {{pascalExtensions, "pbk"}};

constexpr std::string_view lazarusForms[] = {"lfm"};
constexpr std::string_view lazarusExtensions[] = {"pas", "pp"};
constexpr UnitFileKind lazarusFiles[] = {{lazarusExtensions, "pbk"}};

// C++Builder makes VCL (.dfm) and FireMonkey (.fmx) forms; its headers and sources may hold NUL-free text of
// any kind up to the end of the file (no Ctrl-Z end as in Pascal).
constexpr std::string_view cppForms[] = {"dfm", "fmx"};
constexpr std::string_view headerExtensions[] = {"h"};
constexpr std::string_view sourceExtensions[] = {"cpp"};
constexpr UnitFileKind cppFiles[] = {{headerExtensions, "hbk"}, {sourceExtensions, "cbk"}};
constexpr UnitFileKind headerFiles[] = {{headerExtensions, "hbk"}};

// An .lrs file's last two letters becoming "bk" would give the .lfm's backup name: "rbk", the resource's.
constexpr std::string_view resourceExtensions[] = {"lrs"};
constexpr UnitFileKind resourceFile{resourceExtensions, "rbk"};

// A Lazarus unit with the resource files it includes: a kind for each number of them, whose files are the unit's
// and that many resource files. Past the most a unit is taken with, the further includes are left as they are.
constexpr std::size_t mostResourceFiles = 8;
constexpr UnitFileKind lazarusWithResourceFiles[] = {{lazarusExtensions, "pbk"}, resourceFile, resourceFile,
                                                     resourceFile, resourceFile, resourceFile, resourceFile,
                                                     resourceFile, resourceFile};
static_assert(std::size(lazarusWithResourceFiles) == mostResourceFiles + 1);
constexpr auto lazarusWithResources = [] {
    std::array<UnitKind, mostResourceFiles> kinds{};
    for (std::size_t count = 1; count <= mostResourceFiles; ++count)
        kinds[count - 1] = UnitKind{"Lazarus", lazarusForms,
                                    std::span<const UnitFileKind>(lazarusWithResourceFiles, count + 1),
                                    TextEnd::CtrlZ, true, nullptr, true};
    return kinds;
}();

bool sourceIsFormUnit(std::string_view formPath, const std::vector<std::string>& paths);
bool sourceIsProject(std::string_view formPath, const std::vector<std::string>& paths);

// In the order looked for: a Lazarus form (.lfm) takes its .pas or .pp; any other form its .pas, before any C++ unit
// beside it; a C++Builder form its .h and .cpp, or its header alone when the .cpp of its name is the project's
// source (a leftover form named as the project), which is no form's unit and is left as it is.
constexpr UnitKind kinds[] = {
    {"Lazarus", lazarusForms, lazarusFiles, TextEnd::CtrlZ, true, nullptr, true},
    {"Pascal", {}, pascalFiles, TextEnd::CtrlZ, true},
    {"C++Builder", cppForms, cppFiles, TextEnd::FileEnd, true, sourceIsFormUnit},
    {"C++Builder header", cppForms, headerFiles, TextEnd::FileEnd, true, sourceIsProject},
};

bool isIdentifierByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') || byte == '_'
        || byte >= 0x80;
}

bool hasIdentifier(std::string_view text, std::string_view name)
{
    for (auto at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const auto end = at + name.size();
        if ((at == 0 || !isIdentifierByte(text[at - 1])) && (end == text.size() || !isIdentifierByte(text[end])))
            return true;
    }
    return false;
}

bool projectSourceAt(const std::string& path)
{
    try {
        return isCppProjectSource(readFile(path));
    } catch (const std::exception&) {
        return false;  // an unreadable source is the unit's; reading it fails where the unit is loaded
    }
}

bool sourceIsFormUnit(std::string_view, const std::vector<std::string>& paths)
{
    return !projectSourceAt(paths[1]);
}

bool sourceIsProject(std::string_view formPath, const std::vector<std::string>&)
{
    const auto source = findSibling(formPath, "cpp");
    return source && projectSourceAt(*source);
}

bool goesWith(const UnitKind& kind, std::string_view formPath)
{
    return kind.formExtensions.empty()
        || std::any_of(kind.formExtensions.begin(), kind.formExtensions.end(),
                       [&](std::string_view extension) { return hasExtension(formPath, extension); });
}

// The resource files the unit at paths.front() includes, each looked for beside the unit (letter case as for units)
// and put into paths where it exists, into missing where it does not. An unreadable unit includes none here: loading
// it fails with its name.
void addResourceIncludes(FormUnits& units)
{
    std::string text;
    try {
        text = readFile(units.paths.front());
    } catch (const std::exception&) {
        return;
    }
    const std::string& unit = units.paths.front();
    const auto slash = unit.find_last_of(
#ifdef _WIN32
        "\\/"
#else
        "/"
#endif
    );
    const std::string folder = slash == std::string::npos ? std::string() : unit.substr(0, slash + 1);
    for (const std::string& name : resourceIncludesOf(textBeforeCtrlZ(text))) {
        const std::string wanted = folder + name;
        if (auto found = findFileAnyCase(wanted)) {
            if (units.paths.size() <= mostResourceFiles
                && std::find(units.paths.begin(), units.paths.end(), *found) == units.paths.end())
                units.paths.push_back(std::move(*found));
        } else if (std::find(units.missingResources.begin(), units.missingResources.end(), wanted)
                   == units.missingResources.end()) {
            units.missingResources.push_back(wanted);
        }
    }
    if (units.paths.size() > 1)
        units.kind = &lazarusWithResources[units.paths.size() - 2];
}

} // namespace

const UnitFileKind& FormUnits::fileKind(std::size_t index) const
{
    return kind->files[index];
}

bool isLazarusResource(const UnitFileKind& file)
{
    return file.extensions.data() == resourceExtensions;
}

std::span<const UnitKind> unitKinds()
{
    return kinds;
}

const UnitKind& pascalUnit()
{
    return kinds[1];
}

bool isCppUnit(const UnitKind& kind)
{
    return kind.files.data() == cppFiles || kind.files.data() == headerFiles;
}

bool isCppProjectSource(std::string_view text)
{
    return hasIdentifier(text, "WinMain") || hasIdentifier(text, "_tWinMain") || hasIdentifier(text, "wWinMain")
        || hasIdentifier(text, "USEFORM");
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
        FormUnits units{&kind, {}, {}};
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
        if (units.paths.size() == kind.files.size() && (!kind.fits || kind.fits(formPath, units.paths))) {
            if (kind.includesResources)
                addResourceIncludes(units);
            return units;
        }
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
