#include "Cli.h"

#include "base/Error.h"
#include "files/FileIo.h"
#include "form/Conversions.h"
#include "form/FormFile.h"
#include "form/FormFileHead.h"

#include <cstdio>

namespace quillbox::cli {

int toText(const Arguments& args)
{
    if (args.empty())
        throw UsageError{"no form file given (FORM [OUT])"};
    if (args.size() > 2)
        throw UsageError{"too many arguments from '" + args[2] + "' on (FORM [OUT])"};
    // A text form file is its own text, given as it stands; so this serves as git's textconv for any form.
    const std::string file = readFile(args[0], checkFormFileHead);
    const bool asItStands = isTextForm(file);
    if (args.size() == 2) {
        // The text goes into the new file as it is made.
        if (asItStands)
            writeOutputFile(args[1], file);
        else
            writeOutputFileAsMade(args[1], [&](ByteSink& sink) { ConvertFormToText(file, sink); });
        return 0;
    }
    // Standard output gets the text only once it is complete: a form that fails part way prints nothing.
    std::string converted;
    if (!asItStands)
        ConvertFormToText(file, converted);
    const std::string& text = asItStands ? file : converted;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        fail(msg::streamWriteError);
    return 0;
}

int toForm(const Arguments& args)
{
    if (args.size() != 2)
        throw UsageError{args.size() < 2 ? std::string("TEXT and OUT both needed")
                                         : "too many arguments from '" + args[2] + "' on (TEXT OUT)"};
    const std::string text = readFile(args[0], checkFormFileHead);
    writeOutputFileAsMade(args[1], [&](ByteSink& sink) { ConvertTextToForm(text, sink, RestOfText::Refused); });
    return 0;
}

} // namespace quillbox::cli

namespace quillbox::cli {

const Command toTextCommand{"to-text", "FORM [OUT]", "writes the text form of a form file to OUT or standard output",
                            {}, toText};
const Command toFormCommand{"to-form", "TEXT OUT", "writes a binary form file made from a text form", {}, toForm};

} // namespace quillbox::cli
