// The widget tests need one QApplication for the whole run, on the offscreen platform wherever they run
// (test discovery at build time included).

#include "Platform.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quillbox::setApplicationTitle("Quillbox");
    quillbox::setApplicationHelpFile("D:\\TOOLS\\KESTRL\\TARNWICK.HLP");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
