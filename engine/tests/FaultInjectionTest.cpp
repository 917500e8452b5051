// A swap run over real files, stopped at every write in turn: by a full disk (a file-size limit on a forked
// child, so that the system call itself fails part way) and by the process dying between and within its
// writes. Whatever happens, each file of the project must hold exactly its old or exactly its new content.

#include "ChildProcess.h"
#include "base/Error.h"
#include "files/FileIo.h"
#include "form/Conversions.h"
#include "swap/SwapFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace quillbox;
using quillbox::testsupport::TempDir;
using quillbox::testsupport::messageOf;
using quillbox::testsupport::readBytes;
using quillbox::testsupport::writeBytes;
namespace fs = std::filesystem;

namespace {

using Snapshot = std::map<std::string, std::string>;  // file name -> content

// Every file here is larger than the limit of the cut-write case, so that write is cut inside the file.
constexpr rlim_t cutLimit = 4000;

std::string hexBlock(std::size_t bytes, unsigned seed)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t k = 0; k < bytes; ++k) {
        const unsigned b = (seed + 31 * static_cast<unsigned>(k)) & 0xFFu;
        if (k % 32 == 0)
            text += "\r\n      ";
        text += digits[b >> 4];
        text += digits[b & 15u];
    }
    return text;
}

std::string formFile(const std::string& root, std::size_t glyphBytes, unsigned seed)
{
    const std::string text = "object " + root + ": T" + root + "\r\n"
                             "  Caption = 'TLabel and TButton'\r\n"
                             "  object Label1: TLabel\r\n"
                             "    Glyph.Data = {" + hexBlock(glyphBytes, seed) + "}\r\n"
                             "  end\r\n"
                             "  object Button1: TButton\r\n"
                             "    OnClick = Button1Click\r\n"
                             "  end\r\n"
                             "end\r\n";
    return testsupport::textToForm(text);
}

std::string unitFile(const std::string& root, int fields)
{
    std::string text = "unit " + root + ";\r\ninterface\r\ntype\r\n  T" + root + " = class(TForm)\r\n";
    for (int k = 0; k < fields; ++k)
        text += "    Label" + std::to_string(k) + ": TLabel;  Button" + std::to_string(k) + ": TButton;\n";
    return text + "  end;\r\nend.";  // LF breaks and no final break: the rewrite differs in every way
}

// Three form/unit pairs, the second with stale backups that a run replaces.
Snapshot oldProject()
{
    return {
        {"ALPHA.DFM", formFile("Alpha", 5000, 1)},
        {"ALPHA.pas", unitFile("Alpha", 120)},
        {"BETA.DFM", formFile("Beta", 6500, 2)},
        {"BETA.pas", unitFile("Beta", 150)},
        {"BETA.DBK", "an older form backup"},
        {"BETA.pbk", "an older unit backup"},
        {"GAMMA.DFM", formFile("Gamma", 4500, 3)},
        {"GAMMA.pas", unitFile("Gamma", 100)},
    };
}

bool isOurTemporary(const std::string& name)
{
    return name.size() > 1 && name[0] == '.' && name.find(".quillbox-") != std::string::npos;
}

Snapshot snapshot(const fs::path& dir)
{
    Snapshot files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = readBytes(entry.path().string());
    return files;
}

void writeProject(const TempDir& dir, const Snapshot& files)
{
    for (const auto& [name, content] : files)
        writeBytes(dir.file(name), content);
}

std::vector<std::string> formPaths(const TempDir& dir)
{
    return {dir.file("ALPHA.DFM"), dir.file("BETA.DFM"), dir.file("GAMMA.DFM")};
}

const Lines srcNames = {"TLabel", "TButton"};
const Lines dstNames = {"TMyLabel", "TBitBtn"};

// What the hook of the child does, and where. Plain globals: the hook is a plain function and runs in a
// child of its own.
struct Injection {
    int write = -1;  // index of the replaceFile call to strike, from 0
    bool kill = false;
    ReplaceStep step = ReplaceStep::Create;  // for kill: the step before which the process dies
    rlim_t limit = 0;                        // for a full disk: the bytes the file may hold
    int seen = -1;
    std::vector<std::string>* order = nullptr;  // when set, the paths written, in order
};
Injection injection;

constexpr int killedStatus = 99;

void strike(ReplaceStep step, const std::string& path)
{
    if (step == ReplaceStep::Create) {
        ++injection.seen;
        if (injection.order)
            injection.order->push_back(fs::path(path).filename().string());
    }
    if (injection.seen != injection.write)
        return;
    if (injection.kill) {
        if (step == injection.step)
            ::_exit(killedStatus);
    } else if (step == ReplaceStep::Write) {
        const rlimit full{injection.limit, injection.limit};
        ::setrlimit(RLIMIT_FSIZE, &full);
    }
}

// Runs the swap in a forked child with the injection armed; the outcome holds the run's error message.
testsupport::ChildOutcome runStruck(const TempDir& dir, const Injection& plan)
{
    return testsupport::runInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG, as on a full disk
        injection = plan;
        setBackupLinksAllowed(false);
        setReplaceStepHook(strike);
        testsupport::SilentProgress progress;
        return messageOf([&] { SwapFiles(formPaths(dir), srcNames, dstNames, true, progress); });
    });
}

class FaultInjection : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_ = oldProject();
        // The run without faults gives the new content of every file and the order of the writes.
        TempDir reference;
        writeProject(reference, old_);
        injection = Injection{};
        injection.order = &order_;
        // Every backup written as a copy, so that each has writes to strike (a linked backup has none).
        setBackupLinksAllowed(false);
        setReplaceStepHook(strike);
        testsupport::SilentProgress progress;
        SwapFiles(formPaths(reference), srcNames, dstNames, true, progress);
        setReplaceStepHook(nullptr);
        setBackupLinksAllowed(true);
        injection = Injection{};
        new_ = snapshot(reference.path());
        ASSERT_EQ(order_.size(), 12u);  // per pair: form backup, unit backup, form, unit
        for (const auto& [name, content] : new_) {
            ASSERT_GT(content.size(), cutLimit) << name;
            ASSERT_NE(content, old_.count(name) ? old_[name] : "") << name;
        }
    }

    // The files as they must be when the run stopped: the writes before `write` done, `write` itself done
    // only when it was completed, and nothing else touched. Our own temporary files may remain only after
    // a kill.
    void expectStoppedAt(const TempDir& dir, std::size_t write, bool writeCompleted, bool temporariesAllowed,
                         int& temporariesLeft)
    {
        Snapshot expected = old_;
        for (std::size_t k = 0; k < order_.size(); ++k)
            if (k < write || (k == write && writeCompleted))
                expected[order_[k]] = new_[order_[k]];
        Snapshot found = snapshot(dir.path());
        for (auto it = found.begin(); it != found.end();) {
            if (isOurTemporary(it->first)) {
                EXPECT_TRUE(temporariesAllowed) << "left behind: " << it->first;
                ++temporariesLeft;
                it = found.erase(it);
            } else {
                ++it;
            }
        }
        EXPECT_EQ(found.size(), expected.size());
        for (const auto& [name, content] : expected) {
            ASSERT_TRUE(found.count(name)) << name << " is missing";
            const bool isNew = found[name] == new_[name];
            const bool isOld = old_.count(name) && found[name] == old_[name];
            EXPECT_TRUE(isNew || isOld) << name << " is cut or mixed (" << found[name].size() << " bytes)";
            EXPECT_TRUE(found[name] == content) << name << " should be " << (content == new_[name] ? "new" : "old");
        }
    }

    Snapshot old_;
    Snapshot new_;
    std::vector<std::string> order_;
};

TEST_F(FaultInjection, FullDiskAtEveryWriteLeavesEachFileOldOrNew)
{
    int injected = 0;
    int temporaries = 0;
    for (std::size_t write = 0; write < order_.size(); ++write) {
        for (const rlim_t limit : {rlim_t{0}, cutLimit}) {
            SCOPED_TRACE("write " + std::to_string(write) + " (" + order_[write] + "), limit "
                         + std::to_string(limit));
            TempDir dir;
            writeProject(dir, old_);
            Injection plan;
            plan.write = static_cast<int>(write);
            plan.limit = limit;
            const auto outcome = runStruck(dir, plan);
            ++injected;
            EXPECT_EQ(outcome.exitStatus, 0);
            EXPECT_EQ(outcome.output, "Stream write error");
            expectStoppedAt(dir, write, false, false, temporaries);
        }
    }
    EXPECT_EQ(injected, 24);
    RecordProperty("injected_faults", injected);
}

TEST_F(FaultInjection, DeathAtEveryPointBetweenWritesLeavesEachFileOldOrNew)
{
    int injected = 0;
    int temporaries = 0;
    for (std::size_t write = 0; write < order_.size(); ++write) {
        for (const ReplaceStep step : {ReplaceStep::Create, ReplaceStep::Write, ReplaceStep::Sync,
                                       ReplaceStep::Rename, ReplaceStep::Done}) {
            SCOPED_TRACE("write " + std::to_string(write) + " (" + order_[write] + "), step "
                         + std::to_string(static_cast<int>(step)));
            TempDir dir;
            writeProject(dir, old_);
            Injection plan;
            plan.write = static_cast<int>(write);
            plan.kill = true;
            plan.step = step;
            const auto outcome = runStruck(dir, plan);
            ++injected;
            EXPECT_EQ(outcome.exitStatus, killedStatus);
            expectStoppedAt(dir, write, step == ReplaceStep::Done, true, temporaries);
        }
    }
    EXPECT_EQ(injected, 60);
    // A process that dies while it writes its new file leaves no name behind where the file can be made
    // unnamed and linked in when complete; one that dies after that, just before the rename, leaves the complete
    // file under a hidden name of our own beside the target (removed by the next run that writes there). Where
    // unnamed files cannot be made, the new file has that name from its creation on. The target itself is
    // whole either way.
    EXPECT_EQ(temporaries, testsupport::unnamedFilesWork(fs::temp_directory_path()) ? 12 : 36);
    RecordProperty("injected_faults", injected);
}

TEST(ReadOnlyDirectory, NothingIsWrittenAndTheFirstFileToCreateIsNamed)
{
    if (testsupport::permissionsIgnored())
        GTEST_SKIP() << "permission bits do not bind this user";
    for (const bool backups : {true, false}) {
        SCOPED_TRACE(backups ? "with backups" : "without backups");
        TempDir dir;
        writeProject(dir, oldProject());
        const Snapshot before = snapshot(dir.path());
        testsupport::makeReadOnly(dir.path().string());
        testsupport::SilentProgress progress;
        EXPECT_EQ(messageOf([&] { SwapFiles(formPaths(dir), srcNames, dstNames, backups, progress); }),
                  "Cannot create file " + dir.file(backups ? "ALPHA.DBK" : "ALPHA.DFM"));
        fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// A conversion written into its new file as it is made, stopped by a full disk before its first byte and after
// its first pieces went: the old file stays as it was and no new file is left.
rlim_t conversionLimit = 0;

void limitFileSizeAtWrite(ReplaceStep step, const std::string&)
{
    if (step == ReplaceStep::Write) {
        const rlimit full{conversionLimit, conversionLimit};
        ::setrlimit(RLIMIT_FSIZE, &full);
    }
}

TEST(FullDiskConversion, LeavesTheOldFileAndNoNewOne)
{
    const std::string form = formFile("Big", 3u << 20, 7);
    const std::string text = testsupport::formToText(form);
    const std::vector<std::pair<std::string, Producer>> conversions = {
        {"to text", [&](ByteSink& sink) { ConvertFormToText(form, sink); }},
        {"to binary", [&](ByteSink& sink) { ConvertTextToForm(text, sink); }},
    };
    for (const auto& conversion : conversions) {
        const Producer& produce = conversion.second;
        // Past the first piece the file is written by a thread of its own: 1.5 and 2.5 MiB fail there.
        for (const rlim_t limit : {rlim_t{0}, rlim_t{3} << 19, rlim_t{5} << 19}) {
            SCOPED_TRACE(conversion.first + ", limit " + std::to_string(limit));
            TempDir dir;
            writeBytes(dir.file("OUT.DFM"), "the old file");
            const auto outcome = testsupport::runInChild([&] {
                std::signal(SIGXFSZ, SIG_IGN);
                conversionLimit = limit;
                setReplaceStepHook(limitFileSizeAtWrite);
                return messageOf([&] { replaceFileAsMade(dir.file("OUT.DFM"), produce); });
            });
            EXPECT_EQ(outcome.exitStatus, 0);
            EXPECT_EQ(outcome.output, "Stream write error");
            EXPECT_EQ(snapshot(dir.path()), (Snapshot{{"OUT.DFM", "the old file"}}));
        }
    }
}

} // namespace
