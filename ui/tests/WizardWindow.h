#pragma once

// The real main window of a program in a temporary directory, shown and active, with helpers that act on it
// as a user does: mouse clicks on buttons and list items, keys to the focused control, form files on disk.

#include "Main.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quillbox::testsupport {

class NoHelp : public Help {
public:
    void showTopic(const std::string&, int, QWidget*) override {}
};

// Scripted dialogs through which a test also looks at the window while an error box is up.
class WatchedDialogs : public ScriptedDialogs {
public:
    std::function<void()> whileErrorShown;
    void showError(const std::string& text) override
    {
        ScriptedDialogs::showError(text);
        if (whileErrorShown)
            whileErrorShown();
    }
};

class WizardWindow : public ::testing::Test {
protected:
    // The window of a program in dir, with the catalogue written beside it first.
    TfmMain& open(std::string_view catalogue = "TBitBtn\r\nTButton\r\nTLabel\r\nTStaticText\r\n")
    {
        writeBytes(dir.file("tarnwick.cmp"), catalogue);
        window = std::make_unique<TfmMain>(dialogs, help, dir.file("quillbox"));
        TfmMain& w = *window;
        w.show();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }

    // The table of the units that declare each class, shipped beside the program, as an installed one has it.
    void shipClassUnits() const
    {
        const std::filesystem::path source = QUILLBOX_SOURCE_DIR;
        writeBytes(dir.file("class-units.txt"), readBytes((source / "engine" / "uses" / "class-units.txt").string()));
    }

    // The folder of form files, made on first use.
    std::string forms() const
    {
        const std::string path = dir.file("forms");
        std::filesystem::create_directories(path);
        return path;
    }
    // NAME.DFM made from its text form, and NAME.pas beside it unless unit is null; the form's path.
    std::string addForm(std::string_view name, std::string_view formText, const char* unit)
    {
        const std::string base = forms() + "/" + std::string(name);
        writeBytes(base + ".DFM", textToForm(formText));
        if (unit)
            writeBytes(base + ".pas", unit);
        return base + ".DFM";
    }

    // What the completion tells of units swapped with no table of class units shipped: the unit of each class
    // put in is not known, unit by unit as swapped, a warning a line.
    std::string unknownUnits(std::initializer_list<std::string_view> unitNames,
                             std::initializer_list<std::string_view> classes = {"TBitBtn", "TStaticText"}) const
    {
        std::string lines;
        for (const std::string_view name : unitNames)
            for (const std::string_view className : classes)
                lines += "\nWarning: " + forms() + "/" + std::string(name) + ".pas: the unit of " + std::string(className)
                    + " is not known; add it to a uses clause by hand";
        return lines;
    }

    // The dirs list shows the forms folder, and with it the files list.
    void browseForms() { window->dirs->setDirectory(pathFromBytes(forms())); }

    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    static void clickRow(QListWidget* list, int row)
    {
        QListWidgetItem* item = list->item(row);
        ASSERT_TRUE(item) << list->objectName().toStdString() << " has no row " << row;
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }
    static void doubleClickRow(QListWidget* list, int row)
    {
        QListWidgetItem* item = list->item(row);
        ASSERT_TRUE(item) << list->objectName().toStdString() << " has no row " << row;
        list->scrollToItem(item);
        const QPoint at = list->visualItemRect(item).center();
        // A double click comes after a first click, as from a mouse.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    // The row of the item with this text, -1 when there is none.
    static int rowOf(const QListWidget* list, const QString& text)
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == text)
                return i;
        return -1;
    }
    static void clickText(QListWidget* list, const QString& text)
    {
        const int row = rowOf(list, text);
        ASSERT_GE(row, 0) << list->objectName().toStdString() << " does not hold " << text.toStdString();
        clickRow(list, row);
    }
    // A pair made on the pairs page as a user makes it: the source clicked in the catalogue, Add Source, the
    // destination clicked, Add Dest.
    void makePair(const QString& source, const QString& destination)
    {
        clickText(window->listC, source);
        click(window->btnSRC);
        clickText(window->listC, destination);
        click(window->btnDST);
    }
    static QStringList texts(const QListWidget* list)
    {
        QStringList all;
        for (int i = 0; i < list->count(); ++i)
            all << list->item(i)->text();
        return all;
    }
    static int selectedRow(const QListWidget* list)
    {
        const auto selected = list->selectedItems();
        return selected.isEmpty() ? -1 : list->row(selected.front());
    }
    // Until the run that Finish started has ended, and what it told is shown (at most a minute).
    void waitForRun()
    {
        QElapsedTimer waited;
        waited.start();
        while (window->runUnderWay() && waited.elapsed() < 60000)
            QTest::qWait(5);
        ASSERT_FALSE(window->runUnderWay()) << "the run did not end";
        QCoreApplication::processEvents();
    }
    // Finish pressed, and its run waited for.
    void finish()
    {
        click(window->btnNext);
        waitForRun();
    }

    // A key to whatever has the focus, as the keyboard sends it.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : window.get(), k, modifiers);
    }

    TempDir dir;
    WatchedDialogs dialogs;
    NoHelp help;
    std::unique_ptr<TfmMain> window;
};

} // namespace quillbox::testsupport
