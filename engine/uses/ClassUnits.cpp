/*
 * Builds and searches a table that maps a component class to the unit declaring it. Table text is
 * split into lines and words, checked, and stored under a key of library number and lowered class
 * name. Lookups prefer an entry of the form's own library to one for all libraries. A later entry
 * replaces an earlier one with the same key, so the order in which tables are loaded decides which
 * wins.
 */
#include "uses/ClassUnits.h"

#include "base/AnsiCase.h"
#include "base/Error.h"
#include "base/Messages.h"
#include "base/TextLines.h"
#include "files/FileIo.h"

#include <cstdlib>
#include <vector>

namespace quillbox {

namespace {

// Stands in the key where a ClassLibrary value would; being negative, it equals none of them and
// sorts before them all.
constexpr int allLibraries = -1;

// loweredEnd must already be in lower case. The length test comes first because the subtraction
// would wrap around for a text shorter than the ending.
bool endsWithFolded(std::string_view text, std::string_view loweredEnd)
{
    return text.size() >= loweredEnd.size() && occursFoldedAt(loweredEnd, text, text.size() - loweredEnd.size());
}

// The words are views into line, so they last only as long as the text behind it.
std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const auto begin = line.find_first_not_of(" \t", at);
        if (begin == std::string_view::npos)
            break;
        const auto end = std::min(line.find_first_of(" \t", begin), line.size());
        words.push_back(line.substr(begin, end - begin));
        at = end;
    }
    return words;
}

// Two results are needed: "[abc]" sets isHeading but gives no library, while "xvclx" gives Vcl
// with isHeading false, so a caller must test both. word must not be empty, or substr(1) throws.
std::optional<ClassLibrary> libraryHeading(std::string_view word, bool& isHeading)
{
    isHeading = word.size() > 2 && word.front() == '[' && word.back() == ']';
    const std::string name = ansiLower(word.substr(1, word.size() > 2 ? word.size() - 2 : 0));
    if (name == "vcl")
        return ClassLibrary::Vcl;
    if (name == "fmx")
        return ClassLibrary::Fmx;
    if (name == "clx")
        return ClassLibrary::Clx;
    if (name == "lcl")
        return ClassLibrary::Lcl;
    return std::nullopt;
}

bool isName(std::string_view word)
{
    if (word.empty() || word.front() == '.' || word.back() == '.')
        return false;
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        // Setting bit 0x20 folds A-Z onto a-z, so one range test covers both cases.
        const bool letter = (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
        // Bytes from 0x80 up pass, which lets names with non-ASCII letters through.
        if (!letter && !(byte >= '0' && byte <= '9') && byte != '_' && byte != '.' && byte < 0x80)
            return false;
    }
    return true;
}

} // namespace

ClassLibrary classLibraryOfForm(std::string_view formPath)
{
    if (endsWithFolded(formPath, ".fmx"))
        return ClassLibrary::Fmx;
    if (endsWithFolded(formPath, ".xfm"))
        return ClassLibrary::Clx;
    if (endsWithFolded(formPath, ".lfm"))
        return ClassLibrary::Lcl;
    return ClassLibrary::Vcl;
}

void ClassUnits::addTable(std::string_view text, const std::string& path)
{
    // Entries gather here first, so a bad line further down leaves the real table untouched.
    ClassUnits added;
    std::optional<ClassLibrary> library;
    const Lines lines = splitLines(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        line = line.substr(0, line.find('#'));
        const auto words = wordsOf(line);
        if (words.empty())
            continue;
        bool heading = false;
        const auto headingLibrary = libraryHeading(words.front(), heading);
        if (heading && headingLibrary && words.size() == 1) {
            library = headingLibrary;
            continue;
        }
        // A bracketed word that did not switch the library above is no entry either, so "[abc]" or
        // "[vcl] TBitBtn" is refused. The class name may hold no dot, the unit names may.
        const bool entry = !heading && (words.size() == 2 || words.size() == 3) && isName(words[0])
            && words[0].find('.') == std::string_view::npos && isName(words[1]) && (words.size() == 2 || isName(words[2]));
        if (!entry)
            fail(msg::invalidClassUnitsLine, path + " line " + std::to_string(n + 1) + ": '" + std::string(line) + "'");
        const std::string_view scoped = words.size() == 3 ? words[2] : words[1];
        // Under "[vcl]", "TBitBtn Buttons Vcl.Buttons" is stored as {0, "tbitbtn"}; before any
        // heading its key starts with -1.
        added.add(library, words[0], {std::string(words[1]), std::string(scoped)});
    }
    for (auto& [key, unit] : added.entries_)
        entries_.insert_or_assign(key, std::move(unit));
}

void ClassUnits::add(std::optional<ClassLibrary> library, std::string_view className, UnitNames unit)
{
    entries_.insert_or_assign(Key{library ? static_cast<int>(*library) : allLibraries, ansiLower(className)},
                              std::move(unit));
}

std::optional<UnitNames> ClassUnits::unitOf(std::string_view className, ClassLibrary library) const
{
    const std::string lowered = ansiLower(className);
    for (const int key : {static_cast<int>(library), allLibraries}) {
        if (const auto found = entries_.find({key, lowered}); found != entries_.end())
            return found->second;
    }
    return std::nullopt;
}

// Entries are keyed by class, so finding a unit by name means walking the whole table.
std::optional<UnitNames> ClassUnits::unitNamed(std::string_view name, ClassLibrary library) const
{
    const std::string lowered = ansiLower(name);
    std::optional<UnitNames> forAll;
    for (const auto& [key, unit] : entries_) {
        if (key.first != static_cast<int>(library) && key.first != allLibraries)
            continue;
        if (ansiLower(unit.plain) != lowered && ansiLower(unit.scoped) != lowered)
            continue;
        if (key.first != allLibraries)
            return unit;
        // Remembered rather than returned, since entries of the form's library come later in key
        // order and must win.
        forAll = unit;
    }
    return forAll;
}

void addClassUnitsFile(ClassUnits& table, const std::string& path)
{
    table.addTable(readFile(path), path);
}

std::string shippedClassUnitsPath(const std::string& programDir)
{
    for (const std::string& candidate :
         {programDir + std::string(classUnitsFileName), programDir + "../share/quillbox/" + std::string(classUnitsFileName)}) {
        if (fileExists(candidate))
            return candidate;
    }
    return {};
}

std::string userClassUnitsPath(const char* xdgConfigHome, const char* home)
{
    const std::string tail = "/quillbox/" + std::string(classUnitsFileName);
    // A relative or empty value is passed over in favour of home.
    if (xdgConfigHome && xdgConfigHome[0] == '/')
        return xdgConfigHome + tail;
    if (home && *home)
        return std::string(home) + "/.config" + tail;
    return {};
}

std::string userClassUnitsPath()
{
    return userClassUnitsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

ClassUnits defaultClassUnits(const std::string& programDir)
{
    ClassUnits table;
    if (const std::string shipped = shippedClassUnitsPath(programDir); !shipped.empty())
        addClassUnitsFile(table, shipped);
    // Loaded second so that its entries replace shipped ones, but only under the same key: a user
    // line before any heading does not override a shipped "[vcl]" entry for VCL forms, because
    // unitOf looks there first.
    if (const std::string user = userClassUnitsPath(); !user.empty() && fileExists(user))
        addClassUnitsFile(table, user);
    return table;
}

} // namespace quillbox
