#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// The kinds of unit a form file has beside it, as a table: each kind names the files its unit is made of, the
// forms it goes with, and how its text is read. Every kind's lines break at CR LF, lone LF and lone CR, and
// every byte outside the replaced names (each break, a missing last break, what follows the end of the text)
// is written back as it was read.

// Where the text of a unit file ends.
enum class TextEnd {
    CtrlZ,    // at the first Ctrl-Z (byte 26) or the end of the file: the bytes after a Ctrl-Z are kept, not swapped
    FileEnd,  // at the end of the file
};

// One file of a unit: the extensions it may have, in the order they are looked for (any letter case), and the
// extension of its backup.
struct UnitFileKind {
    std::span<const std::string_view> extensions;
    std::string_view backupExtension;
};

struct UnitKind {
    std::string_view name;
    // The extensions of the forms the kind goes with (any letter case); none: every form.
    std::span<const std::string_view> formExtensions;
    // Every file of the unit, in the order they are swapped; a form has a unit of this kind only when all of
    // them stand beside it.
    std::span<const UnitFileKind> files;
    TextEnd end;
    bool refusesNul;  // a NUL byte before the end of the text is refused (msg::nulByteInFile)
    // Whether the files found beside the form (one path for each of files) are its unit; none: whenever they
    // all exist.
    bool (*fits)(std::string_view formPath, const std::vector<std::string>& paths) = nullptr;
    // Whether the unit's resource includes ({$I main.lrs}) are files of the form too: they hold its data.
    bool includesResources = false;
};

// Every kind, in the order they are looked for beside a form: the first whose files all exist is the form's.
std::span<const UnitKind> unitKinds();

// The Pascal unit of a Delphi form: X.pas beside X.dfm, X.fmx or X.xfm.
const UnitKind& pascalUnit();

// Whether the kind's files are C++ ones (X.h with X.cpp, or X.h alone): units without uses clauses, whose
// classes come from #include lines.
bool isCppUnit(const UnitKind& kind);

// Whether the C++ source text is a project's source rather than a form's unit: it defines WinMain (or
// _tWinMain, wWinMain) or names its forms with USEFORM.
bool isCppProjectSource(std::string_view text);

// A form's unit as found on the disk.
struct FormUnits {
    const UnitKind* kind = nullptr;
    // One for each of kind->files, the directory part as the form path has it: for a Lazarus unit, the unit and
    // then each Lazarus resource file it includes that exists (isLazarusResource), with a kind of as many files.
    std::vector<std::string> paths;
    // The resource files the unit includes that do not exist, each as looked for beside the unit.
    std::vector<std::string> missingResources;

    // The kind of the file at paths[index].
    const UnitFileKind& fileKind(std::size_t index) const;
};

// Whether the file is a Lazarus resource file (.lrs) a unit includes: swapped with the form whose data it holds,
// backed up as X.rbk.
bool isLazarusResource(const UnitFileKind& file);

// The unit of the form file at formPath: of the first kind in unitKinds() that goes with the form and whose
// every file exists beside it (findSibling), nothing when no kind has all its files there.
std::optional<FormUnits> findFormUnits(std::string_view formPath);

// The file that is missing when a form has no unit: the first file of the first kind that goes with the form,
// named as siblingPath names it ("Cannot open file C:\APP\MAIN.pas").
std::string missingUnitPath(std::string_view formPath);

// Whether name ends in "." and extension, letters a-z in either case.
bool hasExtension(std::string_view name, std::string_view extension);

} // namespace quillbox
