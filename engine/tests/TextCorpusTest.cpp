// The real text forms that the form designer wrote: every one reads, and its designer text reads back to the
// same binary.

#include "form/Conversions.h"
#include "base/TextLines.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>

namespace quillbox {
namespace {

using namespace testsupport;

std::vector<std::filesystem::path> textForms()
{
    std::vector<std::filesystem::path> forms;
    for (const char* ext : {".dfm", ".fmx", ".xfm"}) {
        const auto found = filesWithExtension(corpusTextDir(), ext);
        forms.insert(forms.end(), found.begin(), found.end());
    }
    return forms;
}

// Files of the folder that are not forms as the designer wrote them.
bool isDamaged(const std::filesystem::path& form)
{
    // Machine code stands in place of a property value from line 27 on.
    return form.generic_string().ends_with("Clx/Drawing/Polygons_Ex/MainUnit.xfm");
}

// The text with every line break made CR LF and the breaks at its end dropped.
std::string normalized(std::string_view text)
{
    return joinLinesCrLf(splitLines(text));
}

TEST(TextCorpus, EveryDesignerTextReadsAndComesBackToTheSameBinary)
{
    const auto forms = textForms();
    if (forms.empty())
        GTEST_SKIP() << "no corpus";
    int identical = 0;
    int read = 0;
    for (const auto& form : forms) {
        SCOPED_TRACE(form.string());
        const std::string text = readBytes(form.string());
        if (isDamaged(form)) {
            EXPECT_EQ(messageOf([&] { textToForm(text); }), "Invalid property value on line 27");
            EXPECT_EQ(messageOf([&] { checkTextForm(text); }), "Invalid property value on line 27");
            continue;
        }
        std::string binary;
        const std::string message = messageOf([&] { ConvertTextToForm(text, binary); });
        EXPECT_EQ(message, "(no error)");
        EXPECT_EQ(messageOf([&] { checkTextForm(text); }), "(no error)");
        if (message != "(no error)")
            continue;
        ++read;
        std::string designerText;
        ConvertFormToDesignerText(binary, designerText);
        EXPECT_EQ(textToForm(designerText), binary);
        // So does the canonical text of the swap's lines.
        EXPECT_EQ(textToForm(formToText(binary)), binary);
        if (normalized(designerText) == normalized(text))
            ++identical;
    }
    // Not every designer text can be reproduced (see the README); the count is reported, not checked.
    std::cout << "text forms: " << forms.size() << ", read: " << read << ", designer text identical: " << identical << "\n";
}

} // namespace
} // namespace quillbox
