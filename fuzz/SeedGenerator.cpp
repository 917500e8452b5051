// Writes the starting inputs of the fuzzers: hand-made text forms that reach every value code and limit,
// each also as the form file the codec makes of it, hand-made unit texts, and the text form of every real
// form file found below an optional folder.
//
//   quillbox-fuzz-seeds OUT_DIR [FORM_FOLDER]
//
// gives OUT_DIR/form (form files), OUT_DIR/text (text forms) and OUT_DIR/unit (unit-like text).

#include "base/AnsiCase.h"
#include "base/Error.h"
#include "files/FileIo.h"
#include "form/Conversions.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quillbox;

const char* const handMadeTexts[] = {
    "\xEF\xBB\xBFinherited Form1: TForm1\r\n"
    "  Long = L'short' +\r\n"
    "    ' part'\r\n"
    "  Wide = 'a'#9679\r\n"
    "  WideEmpty = W''\r\n"
    "  Utf8 = U#233\r\n"
    "  Link = nil\r\n"
    "  Owner = .Owner\r\n"
    "  Single = 519s\r\n"
    "  Money = -12.5c\r\n"
    "  When = 43018.4691765625d\r\n"
    "  Exact = 0.1r\r\n"
    "  Big = 9223372036854775807\r\n"
    "  Columns = <\r\n"
    "    item\r\n"
    "      Width = 10\r\n"
    "    end\r\n"
    "    item [2]\r\n"
    "      Items = <>\r\n"
    "    end>\r\n"
    "  inline Frame1: TFrame1 [0]\r\n"
    "  end\r\n"
    "  object Caf\xC3\xA9: TLabel\r\n"
    "  end\r\n"
    "end\r\n",

    "object fmMain: TfmMain\r\n"
    "  Left = 218\r\n"
    "  Top = -11\r\n"
    "  Width = 40000\r\n"
    "  Height = -129\r\n"
    "  Tag = $FFFFFFFF\r\n"
    "  BorderIcons = []\r\n"
    "  BorderStyle = bsDialog\r\n"
    "  Font.Style = [fsBold, fsItalic]\r\n"
    "  Visible = True\r\n"
    "  Enabled = False\r\n"
    "  OnCreate = FormCreate\r\n"
    "  object TriShape1: TTriShape\r\n"
    "    ColorInner = clTeal\r\n"
    "    Shadow = True\r\n"
    "  end\r\n"
    "  object TPage\r\n"
    "    Caption = 'Page1'\r\n"
    "  end\r\n"
    "end\r\n",

    "object Form1: TForm1\r\n"
    "  Caption = #39'property does not exist'#39' error.  If you'\r\n"
    "  Hint = 'It'#39's'#9'tab'#13#10'line'\r\n"
    "  Empty = ''\r\n"
    "  High = '\xE9\xFF\x80'\r\n"
    "  Ratio = 1.5\r\n"
    "  Small = 0.0001\r\n"
    "  Tiny = 1E-5\r\n"
    "  Large = 1.5E20\r\n"
    "  Third = 0.333333333333333333\r\n"
    "  Zero = 0.0\r\n"
    "  Negative = -2.5e-300\r\n"
    "  Data = {0A1B}\r\n"
    "  Nothing = {}\r\n"
    "  Glyph.Data = {\r\n"
    "    B0000000424DB000000000000000760000002800000008000000080000000100\r\n"
    "    0000000000000000}\r\n"
    "end\r\n",

    "object List1: TStrings\r\n"
    "  Items.Strings = (\r\n"
    "    'one'\r\n"
    "    2\r\n"
    "    (\r\n"
    "      True\r\n"
    "      ())\r\n"
    "    [a, b]\r\n"
    "    {FF})\r\n"
    "  Link = Form2.Table1\r\n"
    "end\r\n",

    "OBJECT Outer: TPanel\r\n"
    "  Object Inner: TPanel\r\n"
    "    object Deepest: TLabel\r\n"
    "      Value = false\r\n"
    "      Other = TRUE\r\n"
    "    END\r\n"
    "  end\r\n"
    "end\r\n"
    "text after the root is not read\r\n",

    "object T\nend",
};

// Unit-like texts: every kind of line break, a Ctrl-Z with text after it, tabs and 8-bit bytes.
const std::string handMadeUnits[] = {
    "unit Main;\r\ninterface\r\n\ttype TfmMain = class(TForm)\r\n  end;\r\nend.\r\n",
    "a\nb\rc\r\n\r\nd",
    std::string("end.\r\n\x1A" "after\0x", 13),
    "\xE9\xFF\x01\x7F\r\r\n\n",
};

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR [FORM_FOLDER]\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    for (const char* sub : {"form", "text", "unit"})
        fs::create_directories(out / sub);

    int count = 0;
    for (const char* text : handMadeTexts) {
        const std::string name = "hand" + std::to_string(count++);
        writeFile(out / "text" / (name + ".txt"), text);
        std::string form;
        ConvertTextToForm(text, form);  // a hand-made seed that does not convert is a fault of this program
        writeFile(out / "form" / (name + ".dfm"), form);
    }
    count = 0;
    for (const std::string& unit : handMadeUnits)
        writeFile(out / "unit" / ("hand" + std::to_string(count++) + ".pas"), unit);

    int refused = 0;
    if (argc == 3 && fs::is_directory(argv[2])) {
        count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(argv[2])) {
            if (!entry.is_regular_file())
                continue;
            const std::string ext = ansiLower(entry.path().extension().string());
            const std::string name = "corpus" + std::to_string(count++);
            // The real files themselves are read by the fuzzers where they are; only what is made of them
            // is written here.
            if (ext == ".dfm") {
                std::string text;
                try {
                    ConvertFormToText(readFile(entry.path().string()), text);
                } catch (const Error&) {
                    ++refused;  // the form files themselves are seeds of the form fuzzers in any case
                    continue;
                }
                writeFile(out / "text" / (name + ".txt"), text);
            }
        }
    }
    std::printf("seeds written to %s (%d real form files refused by the reader)\n", out.string().c_str(), refused);
    return 0;
}
