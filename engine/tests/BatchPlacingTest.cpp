// How a batch puts its files in place: the backups that are second names of the old files named ahead of the
// batch's one flush, their folder flushed once before the files they keep are replaced, and what stays of them
// when a file before them cannot be replaced; the old files let go of off the renames' path.

#include "DurabilityLog.h"
#include "TestSupport.h"

#include "files/FileIo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace quillbox {
namespace {

using namespace testsupport;

// Backs up and replaces each of paths within the batch, one group each, as a swap does its pairs.
void backUpAndReplace(ReplaceBatch& batch, const std::vector<std::string>& paths)
{
    for (const auto& path : paths) {
        batch.beginGroup();
        {
            const WritingBackupOf scope(path);
            backUpFile(path + ".bak", path, *fileStamp(path));
        }
        replaceFile(path, "new " + path);
    }
}

std::size_t temporariesIn(const TempDir& dir)
{
    std::size_t found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        found += entry.path().filename().string().rfind(".quillbox-", 0) == 0 ? 1u : 0u;
    return found;
}

TEST(BatchBackups, AreNamedAheadOfTheBatchsFlushWithOneFolderFlushBeforeTheFilesTheyKeep)
{
    TempDir dir;
    const std::vector<std::string> paths = {dir.file("A.pas"), dir.file("B.pas"), dir.file("C.pas")};
    for (const auto& path : paths)
        writeBytes(path, "old " + path);
    std::vector<std::string> events;
    {
        const DurabilityLog log;
        DeferredDirectorySync durable;
        ReplaceBatch batch;
        backUpAndReplace(batch, paths);
        const ReplaceBatch::Placed outcome = batch.place();
        EXPECT_FALSE(outcome.failure);
        EXPECT_EQ(outcome.groups, 3u);
        events = log.events();
    }
    SCOPED_TRACE(::testing::PrintToString(events));
    const std::size_t firstReplaced = indexOf(events, "rename A.pas");
    ASSERT_LT(firstReplaced, events.size());
    for (const auto& name : {"A.pas", "B.pas", "C.pas"}) {
        const std::string backup = std::string(name) + ".bak";
        const std::size_t named = indexOf(events, "rename " + backup);
        EXPECT_LT(named, indexOf(events, "flush " + backup)) << "named first, then flushed with the batch";
        EXPECT_LT(indexOf(events, "flush " + backup), firstReplaced);
        EXPECT_LT(indexOf(events, "flush " + std::string(name)), firstReplaced);
    }
    // A file system's flush does not always write the folders last (ext4 without a journal): the names are
    // made durable by one flush of their folder, for the whole batch.
    const std::string folderFlush = "flush dir " + dir.path().filename().string();
    const std::size_t folderFlushed = indexOf(events, folderFlush);
    EXPECT_LT(folderFlushed, firstReplaced);
    EXPECT_EQ(std::count(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(firstReplaced), folderFlush), 1);
    for (const auto& name : {"A.pas.bak", "B.pas.bak", "C.pas.bak"})
        EXPECT_LT(indexOf(events, "rename " + std::string(name)), folderFlushed);
    for (const auto& path : paths) {
        EXPECT_EQ(readBytes(path), "new " + path);
        EXPECT_EQ(readBytes(path + ".bak"), "old " + path);
        EXPECT_EQ(fileStamp(path + ".bak")->links, 1u);
    }
    EXPECT_EQ(temporariesIn(dir), 0u);
}

std::string replacedMeanwhile;

// Another program replaces a file (writes a new one and renames it over) while the batch is placed.
void replaceWhenTheFirstIsPlaced(ReplaceStep step, const std::string& path)
{
    if (step == ReplaceStep::Rename && std::filesystem::path(path).filename() == "A.pas") {
        writeBytes(replacedMeanwhile + ".other", "another program's");
        std::filesystem::rename(replacedMeanwhile + ".other", replacedMeanwhile);
    }
}

TEST(BatchBackups, AFileChangedAfterTheyAreNamedStopsTheBatchAndLeavesEachLaterBackupAsTheFileItKeeps)
{
    // A later pair's backup is named ahead where none stood before it; an older backup there is kept.
    for (const bool olderBackup : {false, true}) {
        SCOPED_TRACE(olderBackup ? "an older backup of C.pas" : "no backup before");
        TempDir dir;
        const std::vector<std::string> paths = {dir.file("A.pas"), dir.file("B.pas"), dir.file("C.pas")};
        for (const auto& path : paths)
            writeBytes(path, "old " + path);
        if (olderBackup)
            writeBytes(paths[2] + ".bak", "the backup of an earlier run");
        const auto stampOfC = fileStamp(paths[2]);
        replacedMeanwhile = paths[1];
        ReplaceBatch::Placed outcome;
        {
            ReplaceOnlyUnchanged unchanged;
            for (const auto& path : paths)
                unchanged.expect(path, *fileStamp(path));
            DeferredDirectorySync durable;
            ReplaceBatch batch;
            backUpAndReplace(batch, paths);
            setReplaceStepHook(replaceWhenTheFirstIsPlaced);
            outcome = batch.place();
            setReplaceStepHook(nullptr);
        }
        EXPECT_EQ(outcome.groups, 1u);
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(messageOf([&] { std::rethrow_exception(outcome.failure); }),
                  "File " + paths[1] + " was changed during the swap");
        EXPECT_EQ(readBytes(paths[0]), "new " + paths[0]);
        EXPECT_EQ(readBytes(paths[0] + ".bak"), "old " + paths[0]);
        // The file the other program replaced is as it left it; the backup named before keeps the old one.
        EXPECT_EQ(readBytes(paths[1]), "another program's");
        EXPECT_EQ(readBytes(paths[1] + ".bak"), "old " + paths[1]);
        EXPECT_EQ(fileStamp(paths[1] + ".bak")->links, 1u);
        // The pair after it was not done: its file is unchanged, and its backup a second name of it, or the older
        // backup as it was.
        EXPECT_EQ(readBytes(paths[2]), "old " + paths[2]);
        EXPECT_TRUE(fileStamp(paths[2])->unchangedFrom(*stampOfC));
        if (olderBackup) {
            EXPECT_EQ(readBytes(paths[2] + ".bak"), "the backup of an earlier run");
        } else {
            EXPECT_TRUE(fileStamp(paths[2] + ".bak")->sameFile(*stampOfC));
        }
        EXPECT_EQ(temporariesIn(dir), 0u);
    }
}

// The descriptors this process has open.
std::size_t openDescriptors()
{
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++open;
    return open;
}

TEST(OldFileRelease, EveryOldFileReplacedIsLetGoByTheTimeTheReleaseEnds)
{
    for (const std::size_t count : {std::size_t{1}, std::size_t{40}}) {
        SCOPED_TRACE(count);
        TempDir dir;
        std::vector<std::string> paths;
        for (std::size_t k = 0; k < count; ++k) {
            paths.push_back(dir.file("F" + std::to_string(k) + ".pas"));
            writeBytes(paths.back(), "old");
        }
        const std::size_t before = openDescriptors();
        {
            OldFileRelease release;
            DeferredDirectorySync durable;
            ReplaceBatch batch(nullptr, &release);
            for (const auto& path : paths) {
                batch.beginGroup();
                replaceFile(path, "new " + path);
            }
            const ReplaceBatch::Placed outcome = batch.place();
            EXPECT_FALSE(outcome.failure);
            EXPECT_EQ(outcome.groups, count);
            for (const auto& path : paths)
                EXPECT_EQ(readBytes(path), "new " + path) << "in place before the old files are let go";
        }
        EXPECT_EQ(openDescriptors(), before) << "an old file is still held";
        EXPECT_EQ(temporariesIn(dir), 0u);
    }
}

// The files set aside are flushed while the next ones are written: placeSealed puts them in place and place the
// ones written after; where the files set aside fail, discard removes the later ones unplaced. Every flush of the
// batch is over before it ends, its descriptors closed.
TEST(ReplaceBatches, TheFilesSetAsideGoInPlaceBeforeThoseWrittenAfterThemOrAloneWhenTheLaterAreDiscarded)
{
    for (const bool discarded : {false, true}) {
        SCOPED_TRACE(discarded ? "the later discarded" : "the later placed");
        TempDir dir;
        const std::vector<std::string> paths = {dir.file("A.pas"), dir.file("B.pas"), dir.file("C.pas")};
        for (const auto& path : paths)
            writeBytes(path, "old");
        const std::size_t before = openDescriptors();
        std::vector<std::string> events;
        {
            const DurabilityLog log;
            SharedFileSystemFlush shared;
            DeferredDirectorySync durable;
            ReplaceBatch batch(&shared);
            for (const auto& path : {paths[0], paths[1]}) {
                batch.beginGroup();
                replaceFile(path, "new");
            }
            batch.seal();
            EXPECT_EQ(batch.files(), 0u);
            batch.beginGroup();
            replaceFile(paths[2], "new");
            EXPECT_EQ(batch.files(), 1u);
            for (const auto& path : paths)
                EXPECT_EQ(readBytes(path), "old");
            const ReplaceBatch::Placed sealed = batch.placeSealed();
            EXPECT_FALSE(sealed.failure);
            EXPECT_EQ(sealed.groups, 2u);
            EXPECT_EQ(readBytes(paths[0]), "new");
            EXPECT_EQ(readBytes(paths[1]), "new");
            EXPECT_EQ(readBytes(paths[2]), "old");
            if (discarded) {
                batch.discard();
            } else {
                const ReplaceBatch::Placed after = batch.place();
                EXPECT_FALSE(after.failure);
                EXPECT_EQ(after.groups, 1u);
            }
            events = log.events();
        }
        SCOPED_TRACE(::testing::PrintToString(events));
        EXPECT_EQ(readBytes(paths[2]), discarded ? "old" : "new");
        EXPECT_LT(indexOf(events, "flush B.pas"), indexOf(events, "rename A.pas"));
        EXPECT_LT(indexOf(events, "rename B.pas"), indexOf(events, "flush C.pas"));
        EXPECT_EQ(indexOf(events, "flush C.pas") < events.size(), !discarded);
        EXPECT_EQ(openDescriptors(), before);
        EXPECT_EQ(temporariesIn(dir), 0u);
    }
}

} // namespace
} // namespace quillbox
