#pragma once

// Helpers shared by the tests of every folder: temporary directories, whole-file access and form files made
// from their text.

#include "base/AnsiCase.h"
#include "base/Error.h"
#include "form/Conversions.h"
#include "swap/SwapFiles.h"
#include "uses/ClassUnits.h"
#include "uses/UsesClause.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <atomic>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quillbox::testsupport {

// Skips a test of what Windows has not or does otherwise (symbolic links, POSIX permission bits, names that
// differ in letter case only), with the reason.
#ifdef _WIN32
#define QUILLBOX_SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "not on Windows: " << (reason)
#else
#define QUILLBOX_SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

// The message of the Error that call raises, or "(no error)".
template <typename F>
std::string messageOf(F&& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// A fresh directory under the system's temporary folder, removed with everything in it afterwards.
class TempDir {
public:
    TempDir()
    {
#ifdef _WIN32
        // A name of this process and a count: Windows has no mkdtemp.
        static std::atomic<unsigned> made{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        // With '/' between its parts, as the tests join the names below it.
        path_ = std::filesystem::path((std::filesystem::temp_directory_path()
                                       / ("quillbox-test-" + std::to_string(stamp) + "-"
                                          + std::to_string(made.fetch_add(1))))
                                          .generic_string());
        if (!std::filesystem::create_directory(path_))
            std::abort();
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "quillbox-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path_ = pattern;
#endif
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        std::error_code ec;
        // Read-only entries made by a test must not stop the clean-up.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string file(std::string_view name) const { return path_.string() + "/" + std::string(name); }

private:
    std::filesystem::path path_;
};

inline void writeBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How many entries the directory holds.
inline std::size_t entriesIn(const std::filesystem::path& dir)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// The binary form file of a text form, and the text form of a binary form file.
inline std::string textToForm(std::string_view text)
{
    std::string form;
    ConvertTextToForm(text, form);
    return form;
}

inline std::string formToText(std::string_view form)
{
    std::string text;
    ConvertFormToText(form, text);
    return text;
}

// The text form of the form file at path.
inline std::string formTextOf(const std::string& path)
{
    return formToText(readBytes(path));
}

// Writes BASE.DFM made from its text form and BASE.pas beside it; returns the form's path.
inline std::string writeFormPair(const std::string& base, std::string_view formText, std::string_view unit)
{
    writeBytes(base + ".DFM", textToForm(formText));
    writeBytes(base + ".pas", unit);
    return base + ".DFM";
}

// A form with one label and its unit: the smallest pair a swap of TLabel changes.
inline constexpr std::string_view labelFormText = "object fmMain: TfmMain\r\n"
                                                  "  object Label1: TLabel\r\n"
                                                  "  end\r\n"
                                                  "end\r\n";
inline constexpr std::string_view labelUnit = "unit Main;\r\n  Label1: TLabel;\r\n";

inline void makeReadOnly(const std::string& path)
{
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write
                                     | std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
}

// A swap run's progress that shows nothing.
class SilentProgress : public SwapProgress {
public:
    void ShowFile(const std::string&) override {}
    void ShowStatus(const std::string&) override {}
    void ShowTotal(std::int64_t) override {}
};

// A swap run's observer that keeps every form's result (with the texts before and after, where asked for).
class ResultsKept : public SwapObserver {
public:
    explicit ResultsKept(bool texts = true) : texts_(texts) {}
    bool wantsTexts() const override { return texts_; }
    void fileSwapped(const SwapFileResult& result) override { results.push_back(result); }
    std::vector<SwapFileResult> results;

private:
    bool texts_;
};

#ifdef QUILLBOX_CLASS_UNITS_FILE
// The uses settings of a run with the shipped table of classes and their units, for these destinations (and
// the units their pairs name, if any).
inline UsesSettings shippedUses(const Lines& destinations, const Lines& units = {})
{
    UsesSettings uses;
    addClassUnitsFile(uses.table, QUILLBOX_CLASS_UNITS_FILE);
    uses.destinations = destinations;
    uses.destinationUnits = units;
    return uses;
}
#endif

// Takes out of a unit's text the first uses entry that a run added for the unit name: the "," before it and
// the blanks and line breaks between, where the name is followed (after blanks) by the clause's ";" or a
// "//" comment. False where there is no such entry.
inline bool eraseAddedUsesEntry(std::string& text, std::string_view name)
{
    const auto blank = [&](std::size_t at) {
        return at < text.size() && std::string_view(" \t\r\n").find(text[at]) != std::string_view::npos;
    };
    for (std::size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', comma + 1)) {
        std::size_t at = comma + 1;
        while (blank(at))
            ++at;
        if (std::string_view(text).substr(at, name.size()) != name)
            continue;
        std::size_t after = at + name.size();
        while (blank(after))
            ++after;
        if (std::string_view(text).substr(after, 1) == ";" || std::string_view(text).substr(after, 2) == "//") {
            text.erase(comma, at + name.size() - comma);
            return true;
        }
    }
    return false;
}

// Takes out of a header's text the first #include line that a run added after the line before it, with the
// line break (CR LF or LF) before it. False where there is no such line.
inline bool eraseAddedIncludeLine(std::string& text, std::string_view line)
{
    const std::size_t found = text.find("\n" + std::string(line));
    if (found == std::string::npos)
        return false;
    const std::size_t from = found > 0 && text[found - 1] == '\r' ? found - 1 : found;
    text.erase(from, found + 1 + line.size() - from);
    return true;
}

// Whether new files can be made unnamed in dir (and linked in when complete).
inline bool unnamedFilesWork(const std::filesystem::path& dir)
{
#ifdef O_TMPFILE
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
#else
    static_cast<void>(dir);
    return false;
#endif
}

// Files and directories are still writable for this process, as they are for root: permission tests
// cannot mean anything then. Windows keeps no write bits on folders (the read-only attribute of files is
// tested on its own).
inline bool permissionsIgnored()
{
#ifdef _WIN32
    return true;
#else
    return ::geteuid() == 0;
#endif
}

// The folder, or an empty path where it is absent.
inline std::filesystem::path existingDir(const std::filesystem::path& dir)
{
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path();
}

// The folders of real form files beside the project: binary forms, binary forms in the later format, text
// forms. Each is an empty path where it is absent.
inline std::filesystem::path corpusDir()
{
    return existingDir(QUILLBOX_CORPUS_DIR);
}

inline std::filesystem::path corpusLaterDir()
{
    return existingDir(QUILLBOX_CORPUS_LATER_DIR);
}

inline std::filesystem::path corpusTextDir()
{
    return existingDir(QUILLBOX_CORPUS_TEXT_DIR);
}

// Every file below dir whose extension matches ext in any letter case (".dfm"), sorted.
inline std::vector<std::filesystem::path> filesWithExtension(const std::filesystem::path& dir, std::string_view ext)
{
    std::vector<std::filesystem::path> found;
    if (dir.empty())
        return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() && ansiLower(entry.path().extension().string()) == ext)
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace quillbox::testsupport
