#pragma once

// The main window: the four-page wizard, built at run time from its own form text (Main.dfm.txt, compiled in
// as a resource). Its methods are the handlers of its controls; each runs inside the error-box guard.

#include "Catalogue.h"
#include "CatalogueLocation.h"
#include "Controls.h"
#include "FileBrowsing.h"
#include "FileSelection.h"
#include "FormBuilder.h"
#include "PairList.h"
#include "Platform.h"
#include "base/TextLines.h"
#include "uses/UsesClause.h"
#include "Tri.h"

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quillbox {

// The window's form in its text form, as compiled into the program.
std::string mainFormText();

// The directory part of a program's file name, ending with its separator; empty when there is none.
std::string programDirectory(const std::string& programFileName);

class WindowRun;

class TfmMain : public QWidget {
    Q_OBJECT
public:
    // programFileName: the running program's full file name, whose directory holds the catalogue.
    TfmMain(Dialogs& dialogs, Help& help, std::string programFileName, QWidget* parent = nullptr);
    ~TfmMain() override;

    quillbox::PushButton* btnBack = nullptr;
    quillbox::PushButton* btnNext = nullptr;
    quillbox::PushButton* btnCancel = nullptr;
    quillbox::Bevel* Bevel = nullptr;
    quillbox::Notebook* NB = nullptr;
    quillbox::Panel* Panel2 = nullptr;
    quillbox::Image* PicImage = nullptr;
    quillbox::Label* Label1 = nullptr;
    quillbox::Label* Label2 = nullptr;
    quillbox::Label* Label3 = nullptr;
    quillbox::Label* Label4 = nullptr;
    quillbox::Label* Label5 = nullptr;
    quillbox::Label* Label14 = nullptr;
    quillbox::ListBox* listF = nullptr;
    quillbox::DriveComboBox* DriveComboBox1 = nullptr;
    quillbox::DirectoryListBox* dirs = nullptr;
    quillbox::FileListBox* files = nullptr;
    quillbox::SpeedButton* btnaddF = nullptr;
    quillbox::SpeedButton* btndelF = nullptr;
    quillbox::Label* Label6 = nullptr;
    quillbox::Label* Label7 = nullptr;
    quillbox::ListBox* listC = nullptr;
    quillbox::TTriShape* TriShape1 = nullptr;
    quillbox::Label* Label10 = nullptr;
    quillbox::TTriShape* TriShape2 = nullptr;
    quillbox::Label* Label12 = nullptr;
    quillbox::TTriShape* TriShape3 = nullptr;
    quillbox::SpeedButton* btnSRC = nullptr;
    quillbox::SpeedButton* btnDST = nullptr;
    quillbox::SpeedButton* btnaddC = nullptr;
    quillbox::SpeedButton* btnRemC = nullptr;
    quillbox::RadioButton* radBackup = nullptr;
    quillbox::RadioButton* radNoBackup = nullptr;
    quillbox::TTriShape* TriShape4 = nullptr;
    quillbox::Label* Label16 = nullptr;
    quillbox::Label* Label17 = nullptr;
    quillbox::Panel* panfile = nullptr;
    quillbox::Label* Label18 = nullptr;
    quillbox::Panel* panstat = nullptr;
    quillbox::Panel* panDone = nullptr;
    quillbox::Bevel* Bevel2 = nullptr;
    quillbox::Label* Label19 = nullptr;
    quillbox::Label* Label22 = nullptr;
    quillbox::SpeedButton* btnRemoveSD = nullptr;
    quillbox::ListBox* list = nullptr;
    quillbox::Label* Label8 = nullptr;
    quillbox::Label* Label9 = nullptr;
    quillbox::SpeedButton* btnAddAllF = nullptr;
    quillbox::SpeedButton* btnDelFAll = nullptr;
    quillbox::Label* Label11 = nullptr;
    quillbox::Panel* panChg = nullptr;
    quillbox::SpeedButton* btnKemraUpg = nullptr;

    std::string AppDir;
    // The pair lists, held by the pair list of the pairs page; they exist from FormCreate to FormDestroy.
    const Lines* SrcNames = nullptr;
    const Lines* DstNames = nullptr;

    // Handlers, named after their control and event.
    void FormCreate();
    void FormDestroy();
    void btnNextClick();
    void btnBackClick();
    void btnCancelClick();
    void btnaddFClick();
    void btndelFClick();
    void btnAddAllFClick();
    void btnDelFAllClick();
    void filesDblClick();
    void btnaddCClick();
    void btnRemCClick();
    void btnSRCClick();
    void btnDSTClick();
    void btnKemraUpgClick();
    void btnRemoveSDClick();

    // What the form text built: the controls by name, the scale, the icon.
    const BuiltForm& form() const { return built_; }

    // Finish has started a run that has not ended yet.
    bool runUnderWay() const { return run_ != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // FormCreate's catalogue step: the catalogue file (beside the program, or the user's copy of the
    // installed one) into listC.
    void loadCatalogue();
    void bindControls();

    // The model's lists and selections copied into the list boxes, after each operation.
    void showFileSelection();
    void showCatalogue();
    void showPairs();
    // The widgets' selections given to the model, before each operation.
    void takeFileSelections();
    void takePairSelections();
    // Finish: the swap run over the selected files started on its worker thread; the progress shown as it
    // comes, then (runEnded) the completion panel, Done and the message, or what ended the run.
    void finish();
    void showRunEvents();
    void runEnded();
    // After a handler that showed another page or disabled the focused control: the focus to the shown page.
    void focusShownPage();
    // Enter, Esc, F1 and Delete as a dialog window handles them; true when the key was used.
    bool dialogKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers);
    // The button Enter presses with the focus on target: the focused button, or Next; nothing where the
    // focused list acts on Enter itself (the directory list opens a folder, the file list adds a form).
    QAbstractButton* enterButton(QWidget* target) const;
    // Only the push button Enter presses looks like the default one.
    void showDefaultButton();

    Dialogs& dialogs_;
    Help& help_;
    std::string programFileName_;
    BuiltForm built_;
    bool centred_ = false;
    // Ended first thing in the destructor: closing the window moves the focus while it is half destroyed.
    QMetaObject::Connection focusWatch_;

    // The model behind pages 2 and 3; the list boxes show it. The catalogue's path and the pair lists come
    // with FormCreate.
    FileSelection selection_;
    std::optional<Catalogue> catalogue_;
    std::unique_ptr<PairList> pairs_;

    // The tables a run takes the units it adds to uses clauses from; read again for each run, kept while it runs.
    UsesSettings runUses_;
    // The run under way, and what it has shown so far.
    std::unique_ptr<WindowRun> run_;
    struct RunShown {
        std::size_t forms = 0;        // listed
        std::size_t formsTold = 0;    // swapped or skipped so far, in list order
        std::size_t formsWritten = 0; // of which the form file or a file of its unit was written
        std::string form;             // the form in progress
        bool formWritten = false;     // the form file or a file of the unit of the form in progress was written
        std::string status;
        std::string written;          // every file written, a line each
    };
    RunShown shown_;
};

} // namespace quillbox
