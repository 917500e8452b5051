// quillbox-cli convert: form files turned from binary into the designer's text, or back, in place.

#include "Cli.h"
#include "CliMessages.h"
#include "Options.h"

#include "base/Error.h"
#include "files/FileIo.h"
#include "files/FileSource.h"
#include "form/FormFileHead.h"
#include "swap/FormFileIo.h"
#include "form/Conversions.h"
#include "form/FormFile.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbox::cli {

namespace {

constexpr Option convertOptions[] = {{"--to", "text|binary", "the format to convert the form files to"}};

struct ConvertRequest {
    bool toText = false;
    Arguments forms;
};

ConvertRequest parseConvert(const Arguments& args)
{
    ConvertRequest request;
    const ParsedArguments parsed = parseArguments(args, convertOptions);
    const auto formats = parsed.values("--to");
    if (formats.empty())
        throw UsageError{"--to text or --to binary not given"};
    if (formats.size() > 1)
        throw UsageError{"--to given more than once"};
    if (formats.front() != "text" && formats.front() != "binary")
        throw UsageError{"--to wants text or binary, not '" + formats.front() + "'"};
    request.toText = formats.front() == "text";
    request.forms = parsed.operands;
    if (request.forms.empty())
        throw UsageError{"no form files given"};
    return request;
}

void print(std::FILE* stream, const std::string& line)
{
    if (!printShown(stream, line))
        fail(msg::streamWriteError);
}

// The first bytes of the form file at path, judged: a large file that is no form costs nothing. A file needs
// to be writable only once it is to be converted.
std::string readHead(const std::string& path)
{
    if (const std::string problem = unreadableBecause(path); !problem.empty())
        throw Error(problem);
    std::string head(4096, '\0');
    std::FILE* const file = std::fopen(path.c_str(), "rb");
    if (!file)
        fail(msg::cannotOpenFile, path);
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    const auto stamp = fileStamp(path);
    checkFormFileHead(head, stamp ? stamp->size : head.size());
    return head;
}

// Whether the head alone tells that its file is a text form: it starts with a keyword that ends within it.
bool headIsText(std::string_view head, const FileStamp& stamp)
{
    const std::string_view word = firstWordOfText(head);
    return isTextFormKeyword(word) && (word.data() + word.size() < head.data() + head.size() || head.size() == stamp.size);
}

// Said of a binary form whose designer's text reads back to other bytes (a string whose code the text has no
// letter for, an integer stored wider than it needs, bytes after the root object).
constexpr std::string_view codesNotKept = "%s: the text does not keep every value's code: converted back, it gives "
                                          "another binary form";

// Whether the bytes given to it are those of expected, without keeping them: a count patched in afterwards (a
// binary block's, the resource header's) is compared when it comes.
class MatchingSink final : public ByteSink {
public:
    explicit MatchingSink(std::string_view expected) : expected_(expected) {}

    void append(std::string_view bytes) override
    {
        compare(size_, bytes);
        size_ += bytes.size();
    }
    void overwrite(std::uint64_t at, std::string_view bytes) override
    {
        // What differed within these bytes is judged again.
        std::erase_if(differing_, [&](const Range& r) { return r.first >= at && r.second <= at + bytes.size(); });
        compare(at, bytes);
    }
    void restart() override
    {
        size_ = 0;
        differing_.clear();
        differs_ = false;
    }

    bool matches() const { return !differs_ && differing_.empty() && size_ == expected_.size(); }

private:
    using Range = std::pair<std::uint64_t, std::uint64_t>;

    // Records each run of bytes that differ; more runs than counts can be patched later means a difference.
    void compare(std::uint64_t at, std::string_view bytes)
    {
        if (differs_)
            return;
        if (at + bytes.size() > expected_.size()) {
            differs_ = true;
            return;
        }
        const std::string_view there = expected_.substr(static_cast<std::size_t>(at), bytes.size());
        if (there == bytes)
            return;
        for (std::size_t k = 0; k < bytes.size();) {
            if (bytes[k] == there[k]) {
                ++k;
                continue;
            }
            const std::size_t start = k;
            while (k < bytes.size() && bytes[k] != there[k])
                ++k;
            differing_.emplace_back(at + start, at + k);
            if (differing_.size() > 16) {
                differs_ = true;
                return;
            }
        }
    }

    std::string_view expected_;
    std::uint64_t size_ = 0;
    std::vector<Range> differing_;
    bool differs_ = false;
};

// Replaces the form file at path with its other format, which goes into the new file as it is made. The text is
// then read back from the new file before it replaces the form, and one from which the binary form would not come
// back as it was is said so of on standard error.
void writeConverted(const std::string& path, std::string_view bytes, bool toText)
{
    if (!toText) {
        replaceFileAsMade(path, [&](ByteSink& sink) { ConvertTextToForm(bytes, sink, RestOfText::Refused); });
        return;
    }
    replaceFileAsMade(
        path, [&](ByteSink& sink) { ConvertFormToDesignerText(bytes, sink, Notations::DesignersOwn); },
        [&](ByteSource& written) {
            ChunkedInput text(written);
            MatchingSink back(bytes);
            ConvertTextToForm(text, back);
            if (!back.matches())
                print(stderr, formatMessage(codesNotKept, path));
        });
}

// Whether a text form is converted to binary as it is read. Not on Windows: there the file being read is held
// open without sharing, and replacing it opens it to take over its attributes.
#ifdef _WIN32
constexpr bool textConvertedAsRead = false;
#else
constexpr bool textConvertedAsRead = true;
#endif

// Replaces the text form at path, as stamp found it, with its binary form, the text read in chunks as it is
// converted: neither is held whole.
void convertTextAsRead(const std::string& path, const FileStamp& stamp)
{
    std::optional<FileSource> file(std::in_place, path);
    if (!file->stamp().unchangedFrom(stamp))
        throw Error(formatMessage(msg::fileChangedDuringConversion, path));
    replaceFileAsMade(path, [&](ByteSink& sink) {
        ChunkedInput text(*file);
        ConvertTextToForm(text, sink, RestOfText::Refused);
        file->checkUnchanged();
        file.reset();  // closed before the new file takes its name
    });
}

// Runs replace, the replacing of path by its conversion, which puts the new file in place only while path is as
// stamp found it: an edit made while the file was converted is kept. Such a file is told as changed during the
// conversion, which is what this command does.
template <typename Replace>
void replaceIfUnchanged(const std::string& path, const FileStamp& stamp, Replace&& replace)
{
    try {
        ReplaceOnlyUnchanged unchanged;
        unchanged.expect(path, stamp);
        replace();
    } catch (const Error& e) {
        if (e.message() == formatMessage(msg::fileChangedDuringSwap, path))
            throw Error(formatMessage(msg::fileChangedDuringConversion, path));
        throw;
    }
}

} // namespace

int convertFormat(const Arguments& args)
{
    const ConvertRequest request = parseConvert(args);
    const std::string_view format = request.toText ? "text" : "binary";
    // Every converted file is flushed before it replaces the old one; each directory is flushed once, at the end.
    DeferredDirectorySync durable;
    std::size_t done = 0;
    std::size_t already = 0;
    std::size_t failed = 0;
    for (const auto& path : request.forms) {
        try {
            // A file that starts like no form is refused, not taken for one already in the asked format.
            const auto before = fileStamp(path);
            const std::string head = readHead(path);
            if (textConvertedAsRead && !request.toText && before && headIsText(head, *before)) {
                replaceIfUnchanged(path, *before, [&] { convertTextAsRead(path, *before); });
                ++done;
                print(stdout, path + ": converted to " + std::string(format));
                continue;
            }
            const std::string bytes = readFile(path);
            const auto after = fileStamp(path);
            if (!before || !after || !after->unchangedFrom(*before))
                throw Error(formatMessage(msg::fileChangedDuringConversion, path));
            if (isTextForm(bytes) == request.toText) {
                ++already;
                continue;
            }
            replaceIfUnchanged(path, *after, [&] { writeConverted(path, bytes, request.toText); });
            ++done;
            print(stdout, path + ": converted to " + std::string(format));
        } catch (const Error& e) {
            ++failed;
            print(stderr, failureText(e, path));
        }
    }
    durable.flush();
    std::string summary = std::to_string(done) + " converted to " + std::string(format) + ", "
                          + std::to_string(already) + " already " + std::string(format);
    if (failed)
        summary += ", " + std::to_string(failed) + " failed";
    print(stdout, summary);
    return failed ? 1 : 0;
}

} // namespace quillbox::cli

namespace quillbox::cli {

const Command convertCommand{"convert", "--to text|binary FORM...",
                             "converts form files in place to text or binary form files", convertOptions,
                             convertFormat};

} // namespace quillbox::cli
