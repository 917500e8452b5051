/*
 * Tests building a form from its text: which errors are raised, how handlers and component
 * references are connected, how sizes are scaled and which fonts stand in for others. The building
 * tests wrap a fragment with formWith(), build it through buildMessage() and compare the error
 * text, where "(no error)" means success. The scaling tests fill in a BuiltForm directly and need
 * no form text.
 */
#include "Controls.h"
#include "FormBuilder.h"
#include "TestSupport.h"
#include "Tri.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace quillbox {
namespace {

using testsupport::messageOf;

// Builds a form text into a fresh widget with the handler "Clicked".
std::string buildMessage(const std::string& text, int* clicks = nullptr)
{
    // The widget lives only inside this call, so only the message and the click count outlast it.
    return messageOf([&] {
        QWidget form;
        FormHandlers handlers{{"Clicked", [clicks] {
                                   if (clicks)
                                       ++*clicks;
                               }}};
        const BuiltForm built = buildForm(readFormTree(testsupport::textToForm(text)), "TfmTest", form, handlers);
        // The button is looked up only when clicks are counted: at() throws for a form without b1,
        // and that would replace the message under test.
        if (clicks)
            if (auto* b = qobject_cast<PushButton*>(built.controls.at("b1")))
                b->click();
    });
}

std::string formWith(const std::string& body)
{
    // The body goes in before the closing end, so it may hold properties of the form as well as
    // whole objects; each of its lines brings its own line break.
    return "object fmTest: TfmTest\r\n  ClientWidth = 100\r\n  ClientHeight = 50\r\n" + body + "end\r\n";
}

TEST(FormBuilder, RefusesWhatItDoesNotKnow)
{
    struct Case {
        const char* body;
        const char* message;
    };
    // Each body holds a single mistake, so the message can come from nothing else. It is compared
    // whole, including the component and property it names.
    const Case cases[] = {
        {"  object x1: TWidgetOfSomeone\r\n  end\r\n", "Unknown component class TWidgetOfSomeone"},
        {"  object l1: TLabel\r\n    Colour = clRed\r\n  end\r\n", "Unknown property l1.Colour"},
        {"  object b1: TButton\r\n    OnClick = NoSuchHandler\r\n  end\r\n", "Unknown event handler NoSuchHandler"},
        {"  object d1: TDriveComboBox\r\n    DirList = nowhere\r\n  end\r\n", "Unknown component nowhere"},
        {"  object t1: TTriShape\r\n    ColorInner = clNoSuchColour\r\n  end\r\n",
         "Invalid value of property t1.ColorInner"},
        {"  object l1: TLabel\r\n    Font.Style = [fsBlinking]\r\n  end\r\n",
         "Invalid value of property l1.Font.Style"},
        {"  object p1: TPanel\r\n    BevelOuter = bvSideways\r\n  end\r\n",
         "Invalid value of property p1.BevelOuter"},
        {"  object b1: TButton\r\n    Default = 1\r\n  end\r\n", "Invalid value of property b1.Default"},
        {"  object TPage\r\n  end\r\n", "Unknown component class TPage outside a TNotebook"},
        {"  object s1: TSpeedButton\r\n    Glyph.Data = {0A000000}\r\n  end\r\n",
         "Invalid value of property s1.Glyph.Data"},
        // A property that only other kinds of control take.
        {"  object v1: TBevel\r\n    Font.Name = 'Arial'\r\n  end\r\n", "Unknown property v1.Font.Name"},
        {"  object l1: TLabel\r\n    TabOrder = 1\r\n  end\r\n", "Unknown property l1.TabOrder"},
        {"  object s1: TSpeedButton\r\n    ItemHeight = 13\r\n  end\r\n", "Unknown property s1.ItemHeight"},
        {"  object l1: TListBox\r\n    Mask = '*.DFM'\r\n  end\r\n", "Unknown property l1.Mask"},
        {"  object n1: TNotebook\r\n    object TPage\r\n      Width = 10\r\n    end\r\n  end\r\n",
         "Unknown property TPage.Width"},
        {"  object v1: TBevel\r\n    Style = bsSunken\r\n  end\r\n", "Invalid value of property v1.Style"},
        {"  object s1: TSpeedButton\r\n    Layout = blGlyphInside\r\n  end\r\n",
         "Invalid value of property s1.Layout"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildMessage(formWith(c.body)), c.message) << c.body;
    // The form's own class has to be the one buildForm was given, here TfmTest.
    EXPECT_EQ(buildMessage("object fmOther: TfmOther\r\nend\r\n"), "Unknown component class TfmOther");
    // A property of the form itself is reported under the form's object name, fmTest, not its
    // class.
    EXPECT_EQ(buildMessage(formWith("  Coulour = clRed\r\n")), "Unknown property fmTest.Coulour");
}

TEST(FormBuilder, ConnectsNamedHandlersAndLinksForwardReferences)
{
    int clicks = 0;
    // d1 names dl, and dl names fl, each before the other is declared. The references can
    // therefore be resolved only once the later objects exist.
    const std::string text = formWith("  object d1: TDriveComboBox\r\n    DirList = dl\r\n  end\r\n"
                                      "  object dl: TDirectoryListBox\r\n    FileList = fl\r\n  end\r\n"
                                      "  object fl: TFileListBox\r\n    Mask = '*.DFM'\r\n  end\r\n"
                                      "  object b1: TButton\r\n    OnClick = Clicked\r\n  end\r\n");
    EXPECT_EQ(buildMessage(text, &clicks), "(no error)");
    // buildMessage() clicks b1 once, so 1 shows that the button reached the handler given by name.
    EXPECT_EQ(clicks, 1);
}

TEST(FormBuilder, ScalesByTheTextHeightAndRoundsToTheNearestPixel)
{
    BuiltForm built;
    built.designTextHeight = 13;
    built.textHeight = 13;
    // Equal heights give a factor of 1 and leave sizes unchanged.
    EXPECT_EQ(built.scaled(432), 432);
    built.textHeight = 16;
    EXPECT_EQ(built.scaled(432), 532);  // 531.7
    EXPECT_EQ(built.scaled(13), 16);
    // A negative size keeps its sign: -13 * 16 / 13 = -16.
    EXPECT_EQ(built.scaled(-13), -16);
    // A text height below the designed one shrinks the form, by 12 / 13.
    built.textHeight = 12;
    EXPECT_EQ(built.scaled(25), 23);  // 23.08
}

TEST(FormBuilder, ScalesByTheWidestCaptionWhereItNeedsMoreThanTheTextHeightGives)
{
    BuiltForm built;
    built.neededWidth = 79;  // a caption designed 73 wide that needs 79 here
    built.designWidth = 73;
    // The factor is neededWidth / designWidth, so the caption's designed width becomes exactly the
    // width it needs.
    EXPECT_EQ(built.scaled(73), 79);
    EXPECT_EQ(built.scaled(432), 468);  // 467.5
    built.textHeight = 16;              // a larger text height wins over it
    // The width factor alone would give 13 * 79 / 73 = 14.07, and both factors multiplied 17.3; 16
    // shows that only the larger, 16 / 13, is applied.
    EXPECT_EQ(built.scaled(13), 16);
}

TEST(FormBuilder, MapsTheWindowsFontsToFontsPresentHere)
{
    EXPECT_EQ(mappedFontFamily("MS Sans Serif"), "Liberation Sans");
    EXPECT_EQ(mappedFontFamily("Courier New"), "Liberation Mono");
    // A family without a mapping is returned unchanged.
    EXPECT_EQ(mappedFontFamily("Some Font"), "Some Font");
}

} // namespace
} // namespace quillbox
