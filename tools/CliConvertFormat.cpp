// quillbox-cli convert: form files turned from binary into the designer's text, or back, in place.

#include "Cli.h"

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

struct ConvertRequest {
    bool toText = false;
    Arguments forms;
};

ConvertRequest parseConvert(const Arguments& args)
{
    ConvertRequest request;
    bool formatGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view format;
        if (args[i] == "--to" && i + 1 < args.size())
            format = args[++i];
        else if (args[i].starts_with("--to="))
            format = std::string_view(args[i]).substr(5);
        else if (args[i].starts_with("--"))
            throw UsageError{};
        else {
            request.forms.push_back(args[i]);
            continue;
        }
        if (formatGiven || (format != "text" && format != "binary"))
            throw UsageError{};
        formatGiven = true;
        request.toText = format == "text";
    }
    if (!formatGiven || request.forms.empty())
        throw UsageError{};
    return request;
}

void print(std::FILE* stream, const std::string& line)
{
    if (std::fputs(line.c_str(), stream) < 0 || std::fputc('\n', stream) == EOF || std::fflush(stream) != 0)
        fail(msg::streamWriteError);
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
            const std::string bytes = readFormFile(path);
            if (isTextForm(bytes) == request.toText) {
                ++already;
                continue;
            }
            replaceFile(path, converted(path, bytes, request.toText));
            ++done;
            print(stdout, path + ": converted to " + std::string(format));
        } catch (const Error& e) {
            ++failed;
            print(stderr, path + ": " + messageWithReason(e));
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

namespace {
constexpr Option convertOptions[] = {{"--to", "text|binary", "the format to convert the form files to"}};
} // namespace

const Command convertCommand{"convert", "--to text|binary FORM...",
                             "converts form files in place to text or binary form files", convertOptions,
                             convertFormat};

} // namespace quillbox::cli
