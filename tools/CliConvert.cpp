#include "Cli.h"

#include "base/CheckedOutput.h"
#include "base/Error.h"
#include "files/FileIo.h"
#include "files/FileSource.h"
#include "form/Conversions.h"
#include "form/FormFile.h"
#include "form/FormFileHead.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace quillbox::cli {

int toText(const Arguments& args)
{
    if (args.empty())
        throw UsageError{"no form file given (FORM [OUT])"};
    if (args.size() > 2)
        throw UsageError{"too many arguments from '" + args[2] + "' on (FORM [OUT])"};
    // A text form file is its own text, given as it stands; so this serves as git's textconv for any form.
    if (args.size() == 2) {
        // A binary form is read as it is converted, and the text goes into the new file as it is made.
        FileSource source(args[0], checkFormFileHead);
        ChunkedInput input(source);
        if (input.need(binaryFormMark.size()) && input.held().starts_with(binaryFormMark)) {
            // A device gets the text made twice (once to check it): the second time from the file's start again.
            bool read = false;
            writeOutputFileAsMade(args[1], [&](ByteSink& sink) {
                if (std::exchange(read, true))
                    input.rewind();
                ConvertFormToText(input, sink);
                source.checkUnchanged();
            });
            return 0;
        }
    }
    const std::string file = readFile(args[0], checkFormFileHead);
    const bool asItStands = isTextForm(file);
    if (args.size() == 2) {
        if (asItStands)
            writeOutputFile(args[1], file);
        else
            writeOutputFileAsMade(args[1], [&](ByteSink& sink) { ConvertFormToText(file, sink); });
        return 0;
    }
    const auto write = [](std::string_view bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
            fail(msg::streamWriteError);
    };
    if (asItStands) {
        write(file);
    } else {
        // Standard output gets the text only once it is known to convert whole: a form that fails part way prints
        // nothing. A large text is not held for that but made again (base/CheckedOutput.h).
        CheckedOutput text([&](ByteSink& sink) { ConvertFormToText(file, sink); });
        text.writeTo(write);
    }
    if (std::fflush(stdout) != 0)
        fail(msg::streamWriteError);
    return 0;
}

int toForm(const Arguments& args)
{
    if (args.size() != 2)
        throw UsageError{args.size() < 2 ? std::string("TEXT and OUT both needed")
                                         : "too many arguments from '" + args[2] + "' on (TEXT OUT)"};
    // The text is read in chunks as it is converted, so that neither it nor the form is held whole.
    FileSource file(args[0], checkFormFileHead);
    ChunkedInput text(file);
    bool again = false;  // made twice for an output that cannot be taken back
    writeOutputFileAsMade(args[1], [&](ByteSink& sink) {
        if (again)
            text.rewind();
        again = true;
        ConvertTextToForm(text, sink, RestOfText::Refused);
        file.checkUnchanged();
    });
    return 0;
}

} // namespace quillbox::cli

namespace quillbox::cli {

const Command toTextCommand{"to-text", "FORM [OUT]", "writes the text form of a form file to OUT or standard output",
                            {}, toText};
const Command toFormCommand{"to-form", "TEXT OUT", "writes a binary form file made from a text form", {}, toForm};

} // namespace quillbox::cli
