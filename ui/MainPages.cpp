// The handlers of the file, catalogue and pair pages and the catalogue load, kept apart from the window's
// construction so that wiring them to the model touches only this file.

#include "Main.h"

#include "FileIo.h"
#include "TextLines.h"

namespace quillbox {

void TfmMain::loadCatalogue()
{
    const std::string text = readFile(AppDir + "tarnwick.cmp");
    listC->clear();
    for (const std::string& line : splitLines(textBeforeCtrlZ(text)))
        listC->addText(toQ(line));
}

void TfmMain::btnaddFClick() {}
void TfmMain::btndelFClick() {}
void TfmMain::btnAddAllFClick() {}
void TfmMain::btnDelFAllClick() {}
void TfmMain::filesDblClick() {}
void TfmMain::btnaddCClick() {}
void TfmMain::btnRemCClick() {}
void TfmMain::btnSRCClick() {}
void TfmMain::btnDSTClick() {}
void TfmMain::btnKemraUpgClick() {}
void TfmMain::btnRemoveSDClick() {}

} // namespace quillbox
