// The wizard over a folder of text form files, as the form designer saves them: swapped in place, kept as
// text with their own layout, backed up as copies.

#include "WizardWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace quillbox {
namespace {

using testsupport::readBytes;
using testsupport::writeBytes;

// A form with LF breaks and an 8-bit caption, and one with CR LF breaks, odd blanks and no last break.
constexpr std::string_view lfForm = "object fmMain: TfmMain\n"
                                    "  Caption = 'TButton caf\xE9'\n"
                                    "  object Button1: TButton\n"
                                    "  end\n"
                                    "end\n";
constexpr std::string_view crLfForm = "object fmOther: TfmOther  \r\n"
                                      "\r\n"
                                      "\t object Label1: TLabel\r\n"
                                      "  end\r\n"
                                      "end";
constexpr std::string_view mainUnit = "  Button1: TButton;\r\n";
constexpr std::string_view otherUnit = "  Label1: TLabel;\r\n";

class TextFormWizard : public testsupport::WizardWindow {
protected:
    std::string addTextForm(std::string_view name, std::string_view form, std::string_view unit)
    {
        const std::string base = forms() + "/" + std::string(name);
        writeBytes(base + ".dfm", form);
        writeBytes(base + ".pas", unit);
        return base + ".dfm";
    }
    void pair(const QString& source, const QString& destination)
    {
        clickText(window->listC, source);
        click(window->btnSRC);
        clickText(window->listC, destination);
        click(window->btnDST);
    }
};

TEST_F(TextFormWizard, RunOverTextFormsWithBackupsKeepsThemText)
{
    const std::string main = addTextForm("main", lfForm, mainUnit);
    const std::string other = addTextForm("other", crLfForm, otherUnit);
    TfmMain& w = open();
    click(w.radBackup);
    click(w.btnNext);
    browseForms();
    // The picker lists text forms as it lists binary ones.
    click(w.btnAddAllF);
    ASSERT_EQ(texts(w.listF), QStringList({pathFromBytes(main), pathFromBytes(other)}));
    click(w.btnNext);
    pair("TButton", "TBitBtn");
    pair("TLabel", "TStaticText");
    click(w.btnNext);
    QCoreApplication::processEvents();
    finish();

    EXPECT_EQ(dialogs.shown(), std::vector<std::string>{"information: Swapped 5 times in 4 file(s)."});
    EXPECT_EQ(readBytes(main), "object fmMain: TfmMain\n"
                               "  Caption = 'TBitBtn caf\xE9'\n"
                               "  object Button1: TBitBtn\n"
                               "  end\n"
                               "end\n");
    EXPECT_EQ(readBytes(other), "object fmOther: TfmOther  \r\n"
                                "\r\n"
                                "\t object Label1: TStaticText\r\n"
                                "  end\r\n"
                                "end");
    EXPECT_EQ(readBytes(dir.file("forms/main.pas")), "  Button1: TBitBtn;\r\n");
    EXPECT_EQ(readBytes(dir.file("forms/main.dbk")), lfForm);
    EXPECT_EQ(readBytes(dir.file("forms/other.dbk")), crLfForm);
    EXPECT_EQ(readBytes(dir.file("forms/other.pbk")), otherUnit);
}

} // namespace
} // namespace quillbox
