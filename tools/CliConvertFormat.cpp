// quillbox-cli convert: form files turned from binary into the designer's text, or back, in place.

#include "Cli.h"
#include "CliMessages.h"
#include "Options.h"

#include "base/Error.h"
#include "files/FileIo.h"
#include "form/FormFileHead.h"
#include "swap/FormFileIo.h"
#include "form/Conversions.h"
#include "form/FormFile.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace quillbox::cli {

namespace {

constexpr Option convertOptions[] = {{"--to", "text|binary", "the format to convert the form files to"}};

constexpr std::string_view fileChangedDuringConversion = "File %s was changed during the conversion";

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

// The bytes of the form file at path, judged by its head first; a file needs to be writable only once it is
// to be converted.
std::string readForm(const std::string& path)
{
    if (const std::string problem = unreadableBecause(path); !problem.empty())
        throw Error(problem);
    // Judged by its head before it is read whole: a large file that is no form costs nothing.
    std::string head(4096, '\0');
    std::FILE* const file = std::fopen(path.c_str(), "rb");
    if (!file)
        fail(msg::cannotOpenFile, path);
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    const auto stamp = fileStamp(path);
    checkFormFileHead(head, stamp ? stamp->size : head.size());
    return readFile(path);
}

// Said of a binary form whose designer's text reads back to other bytes (a string whose code the text has no
// letter for, an integer stored wider than it needs, bytes after the root object).
constexpr std::string_view codesNotKept = "%s: the text does not keep every value's code: converted back, it gives "
                                          "another binary form";

// The form file in the other format; the new bytes are checked to read back before they are returned. A text
// from which the binary form would not come back as it was is said so of on standard error.
std::string converted(const std::string& path, std::string_view bytes, bool toText)
{
    std::string out;
    if (toText) {
        ConvertFormToDesignerText(bytes, out, Notations::DesignersOwn);
        std::string back;
        ConvertTextToForm(out, back);
        if (back != bytes)
            print(stderr, formatMessage(codesNotKept, path));
    } else {
        ConvertTextToForm(bytes, out, RestOfText::Refused);
    }
    return out;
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
            const std::string bytes = readForm(path);
            const auto after = fileStamp(path);
            if (!before || !after || !after->unchangedFrom(*before))
                throw Error(formatMessage(fileChangedDuringConversion, path));
            if (isTextForm(bytes) == request.toText) {
                ++already;
                continue;
            }
            const std::string out = converted(path, bytes, request.toText);
            try {
                // An edit made while the file was converted is kept: the new file does not replace it.
                ReplaceOnlyUnchanged unchanged;
                unchanged.expect(path, *after);
                replaceFile(path, out);
            } catch (const Error& e) {
                if (e.message() == formatMessage(msg::fileChangedDuringSwap, path))
                    throw Error(formatMessage(fileChangedDuringConversion, path));
                throw;
            }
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
