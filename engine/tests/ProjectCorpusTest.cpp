#include "TestSupport.h"

#include "base/Error.h"
#include "replace/ReplaceAll.h"
#include "swap/SwapFiles.h"
#include "units/UnitKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

using namespace quillbox;
using namespace quillbox::testsupport;
namespace fs = std::filesystem;

// Over the real C++Builder and Lazarus projects: every form is read, a pair that matches nothing leaves every
// file as it was, and TButton -> TBitBtn changes exactly those names plus the #include lines and uses entries
// it adds.

namespace {

struct Project {
    fs::path copy;
    std::vector<std::string> forms;  // the forms of the copy that have a unit
    std::map<std::string, std::string> originals;  // every file of the copy, by path, as copied
    std::size_t formsRead = 0;
};

bool isForm(const fs::path& path)
{
    const std::string name = path.filename().string();
    return hasExtension(name, "dfm") || hasExtension(name, "lfm");
}

// Every file of the project now, by path.
std::map<std::string, std::string> filesOf(const fs::path& copy)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(copy)) {
        if (entry.is_regular_file())
            files[entry.path().string()] = readBytes(entry.path().string());
    }
    return files;
}

// A writable copy of the corpus under dir, its forms read.
Project copyOf(const fs::path& corpus, const fs::path& dir)
{
    Project project;
    project.copy = dir / "project";
    // Folder by folder and file by file, writable: the corpus itself may be read-only.
    fs::create_directories(project.copy);
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        const fs::path target = project.copy / fs::relative(entry.path(), corpus);
        if (entry.is_directory())
            fs::create_directories(target);
        else if (entry.is_regular_file())
            writeBytes(target.string(), readBytes(entry.path().string()));
    }
    project.originals = filesOf(project.copy);
    for (const auto& [path, bytes] : project.originals) {
        if (!isForm(path))
            continue;
        // Every form reads: its text (a binary one converted).
        const std::string text = bytes.starts_with("object") || bytes.starts_with("inherited")
                || bytes.starts_with("inline") || bytes.starts_with("\xEF\xBB\xBF")
            ? bytes
            : formToText(bytes);
        EXPECT_FALSE(text.empty()) << path;
        ++project.formsRead;
        if (findFormUnits(path))
            project.forms.push_back(path);
    }
    return project;
}

void checkCorpus(const fs::path& corpus, std::size_t expectedForms, std::size_t expectedWithUnits)
{
    TempDir dir;
    Project project = copyOf(corpus, dir.path());
    EXPECT_EQ(project.formsRead, expectedForms);
    EXPECT_EQ(project.forms.size(), expectedWithUnits);
    SilentProgress progress;

    // A pair that changes nothing: every file as it was, no backup made.
    {
        SwapOptions options;
        options.makeBackups = true;
        const UsesSettings uses = shippedUses({"TBitBtn"});
        options.uses = &uses;
        EXPECT_EQ(SwapFiles(project.forms, {"TNoSuchClassHere"}, {"TBitBtn"}, progress, options), 0);
        EXPECT_TRUE(filesOf(project.copy) == project.originals);
    }

    // TButton -> TBitBtn: each changed file differs in those names and in the units it was given.
    ResultsKept observer(false);
    SwapOptions options;
    const UsesSettings uses = shippedUses({"TBitBtn"});
    options.uses = &uses;
    options.observer = &observer;
    SwapFiles(project.forms, {"TButton"}, {"TBitBtn"}, progress, options);
    std::map<std::string, std::vector<std::string>> added;
    for (const auto& result : observer.results) {
        for (const auto& unit : result.units)
            added[unit.path] = unit.unitsAdded;
    }
    std::size_t changed = 0;
    std::size_t entries = 0;
    const auto now = filesOf(project.copy);
    ASSERT_EQ(now.size(), project.originals.size());
    for (const auto& [path, before] : project.originals) {
        const std::string& after = now.at(path);
        if (after == before)
            continue;
        ++changed;
        if (isForm(path) && !before.starts_with("object") && !before.starts_with("inherited")) {
            // A binary form: its text shows the same change.
            EXPECT_EQ(formToText(after), ReplaceAll("TButton", "TBitBtn", formToText(before), false, Match::WholeWord))
                << path;
            continue;
        }
        std::string restored = after;
        for (const auto& name : added[path]) {
            ++entries;
            // An #include line after the line before it, or ", NAME" (on a new line or not) before a clause's ";".
            const bool erased = name.starts_with("#include") ? eraseAddedIncludeLine(restored, name)
                                                             : eraseAddedUsesEntry(restored, name);
            ASSERT_TRUE(erased) << path << " " << name;
        }
        EXPECT_EQ(restored, ReplaceAll("TButton", "TBitBtn", before, false, Match::WholeWord)) << path;
    }
    EXPECT_GT(changed, 10u);
    EXPECT_GT(entries, 5u);
    std::printf("forms read %zu, with units %zu, files changed %zu, units added %zu\n", project.formsRead,
                project.forms.size(), changed, entries);
}

} // namespace

TEST(ProjectCorpus, CppBuilderFormsAndTheirHeadersAndSources)
{
    const fs::path corpus = existingDir(QUILLBOX_CORPUS_CPP_DIR);
    if (corpus.empty())
        GTEST_SKIP() << "no C++Builder corpus";
    checkCorpus(corpus, 106, 106);
}

TEST(ProjectCorpus, LazarusFormsAndTheirUnits)
{
    const fs::path corpus = existingDir(QUILLBOX_CORPUS_LFM_DIR);
    if (corpus.empty())
        GTEST_SKIP() << "no Lazarus corpus";
    // SevenZipPwd.lfm has no unit of its own.
    checkCorpus(corpus, 65, 64);
}
