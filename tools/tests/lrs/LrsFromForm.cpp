// Writes the Lazarus resource file (.lrs) of a form, for the tests: the form (text or binary) as its binary form
// stream, registered under its root class name as FORMDATA, the literal laid out as the resource files of old
// Lazarus projects are (two blanks, a + before each continued line, lines of at most 80 columns).
//   quillbox-lrs-from-form FORM OUT.lrs

#include "base/Error.h"
#include "files/FileIo.h"
#include "form/Conversions.h"
#include "form/FormFile.h"
#include "form/FormStream.h"
#include "units/LazarusResources.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: quillbox-lrs-from-form FORM OUT.lrs\n", stderr);
        return 2;
    }
    try {
        using namespace quillbox;
        std::string form = readFile(argv[1]);
        if (isTextForm(form)) {
            std::string binary;
            ConvertTextToForm(form, binary);
            form = std::move(binary);
        }
        const std::string stream = form.substr(form::formStreamStart(form) - form::signature.size());
        // The root class name: after the signature, the root object's flags (where any) and its class name.
        std::size_t at = form::signature.size();
        if ((static_cast<unsigned char>(stream[at]) & 0xF0) == 0xF0)
            ++at;
        const std::string className = stream.substr(at + 1, static_cast<unsigned char>(stream[at]));
        LiteralLayout layout;
        layout.firstColumn = 2;
        std::string text = "LazarusResources.Add('" + className + "','FORMDATA',[\n  "
            + encodePascalLiteral(stream, layout) + "\n]);\n";
        replaceFile(argv[2], text);
    } catch (const quillbox::Error& e) {
        std::fprintf(stderr, "%s\n", e.message().c_str());
        return 1;
    }
    return 0;
}
