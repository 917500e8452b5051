// The handlers of the file, catalogue and pair pages and the catalogue load. Each one hands the widgets'
// selections to the model, runs the model's operation with the window's dialogs, shows the model's lists and
// selections again and applies what the operation does to Next. The model holds the order and the rules; the
// list boxes only show it.

#include "Main.h"

#include "Accessible.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillbox {
namespace {

int selectedRow(const QListWidget& list)
{
    const auto selected = list.selectedItems();
    return selected.isEmpty() ? -1 : list.row(selected.front());
}

// Nothing selected keeps the focus on the row where it was (or the last one), so that a key goes on from there.
void showSelectedRow(QListWidget& list, int row, int focusedBefore = -1)
{
    if (row < 0) {
        list.clearSelection();
        const int focused = std::min(focusedBefore, list.count() - 1);
        list.selectionModel()->setCurrentIndex(focused < 0 ? QModelIndex() : list.model()->index(focused, 0),
                                               QItemSelectionModel::NoUpdate);
    } else {
        list.setCurrentRow(row);
    }
}

// The items in the model's order. Plain appends, also into the sorted catalogue list: the model has sorted
// them already, and its rows must be the widget's rows. The rows there are kept and given their new texts,
// so that what a screen reader holds of a row stays that row.
void showItems(QListWidget& list, const Lines& items, QString (*text)(const std::string&))
{
    const int count = static_cast<int>(items.size());
    if (count == 0) {
        list.clear();
        return;
    }
    while (list.count() > count)
        delete list.takeItem(list.count() - 1);
    for (int row = 0; row < list.count(); ++row) {
        const QString shown = text(items[static_cast<std::size_t>(row)]);
        if (list.item(row)->text() != shown)
            list.item(row)->setText(shown);
    }
    QStringList more;
    for (int row = list.count(); row < count; ++row)
        more.push_back(text(items[static_cast<std::size_t>(row)]));
    list.addItems(more);
}

QString pathText(const std::string& path)
{
    return pathFromBytes(path);
}

// Runs a model operation, shows what the model then holds and applies the operation's effect on Next (an
// operation that returns none leaves Next as it is). The lists are shown also when the operation fails part
// way (a catalogue changed but not saved), so that the window never shows anything but the model.
template <typename Operation, typename Show>
void runShowing(PushButton& next, Operation&& operation, Show&& show)
{
    NextEffect effect = NextEffect::Unchanged;
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Operation&>>)
            operation();
        else
            effect = operation();
    } catch (...) {
        show();
        throw;
    }
    show();
    if (effect != NextEffect::Unchanged)
        next.setEnabled(effect == NextEffect::Enable);
}

// The window's dialogs, which first bring the window up to date with the model, so that what an operation
// has done so far shows behind each box it puts up.
class ShowingDialogs : public Dialogs {
public:
    ShowingDialogs(Dialogs& dialogs, std::function<void()> show) : dialogs_(dialogs), show_(std::move(show)) {}

    void showPlain(const std::string& text) override
    {
        show_();
        dialogs_.showPlain(text);
    }
    void showError(const std::string& text) override
    {
        show_();
        dialogs_.showError(text);
    }
    void showInformation(const std::string& text) override
    {
        show_();
        dialogs_.showInformation(text);
    }
    void showInformationDetails(const std::string& text, const std::string& details) override
    {
        show_();
        dialogs_.showInformationDetails(text, details);
    }
    bool confirm(const std::string& text) override
    {
        show_();
        return dialogs_.confirm(text);
    }
    void showFailure(const std::string& message) override
    {
        show_();
        dialogs_.showFailure(message);
    }
    std::optional<std::string> prompt(const std::string& caption, const std::string& label,
                                      const std::string& initial, int maxLength) override
    {
        show_();
        return dialogs_.prompt(caption, label, initial, maxLength);
    }

private:
    Dialogs& dialogs_;
    std::function<void()> show_;
};

} // namespace

void TfmMain::loadCatalogue()
{
    const CatalogueLocation location = locateCatalogue(AppDir, userDataHome());
    catalogue_.emplace(location.path);
    runShowing(
        *btnNext,
        [this, &location] {
            makeUserCatalogue(location);
            catalogue_->load();
        },
        [this] { showCatalogue(); });
}

// ---- Page 2: the form files

void TfmMain::takeFileSelections()
{
    selection_.setCandidates(files->directoryPath(), files->fileNamePaths(), selectedRow(*files));
    selection_.selectEntry(selectedRow(*listF));
}

void TfmMain::showFileSelection()
{
    const int focused = listF->currentRow();
    showItems(*listF, selection_.entries(), pathText);
    // A path wider than the list is scrolled to, or read whole in its tool tip.
    for (int row = 0; row < listF->count(); ++row)
        listF->item(row)->setToolTip(listF->item(row)->text());
    showSelectedRow(*listF, selection_.selectedEntry(), focused);
    showSelectedRow(*files, selection_.selectedCandidate(), files->currentRow());
}

void TfmMain::btnaddFClick()
{
    takeFileSelections();
    runShowing(*btnNext, [this] { return selection_.add(dialogs_); }, [this] { showFileSelection(); });
}

void TfmMain::btnAddAllFClick()
{
    takeFileSelections();
    // Each form accepted so far shows, and has enabled Next, before the box about a later one comes up.
    const std::size_t listedBefore = selection_.entries().size();
    ShowingDialogs showing(dialogs_, [this, listedBefore] {
        showFileSelection();
        if (selection_.entries().size() > listedBefore)
            btnNext->setEnabled(true);
    });
    runShowing(*btnNext, [this, &showing] { return selection_.addAll(showing); }, [this] { showFileSelection(); });
}

void TfmMain::btndelFClick()
{
    takeFileSelections();
    runShowing(*btnNext, [this] { return selection_.del(); }, [this] { showFileSelection(); });
}

void TfmMain::btnDelFAllClick()
{
    takeFileSelections();
    runShowing(*btnNext, [this] { return selection_.delAll(); }, [this] { showFileSelection(); });
}

void TfmMain::filesDblClick()
{
    btnaddFClick();
}

// ---- Page 3: the catalogue and the pairs

void TfmMain::showCatalogue()
{
    const int focused = listC->currentRow();
    showItems(*listC, catalogue_->entries(), toQ);
    showSelectedRow(*listC, catalogue_->selectedIndex(), focused);
}

void TfmMain::takePairSelections()
{
    catalogue_->select(selectedRow(*listC));
    pairs_->selectLine(selectedRow(*list));
}

void TfmMain::showPairs()
{
    const int focused = list->currentRow();
    showItems(*list, pairs_->displayLines(), toQ);
    // A row is read as its pair, not as the blanks that line its columns up.
    const Lines& sources = pairs_->SrcNames();
    const Lines& destinations = pairs_->DstNames();
    for (int row = 0; row < list->count(); ++row) {
        const auto k = static_cast<std::size_t>(row);
        const QString destination = k < destinations.size() ? toQ(destinations[k]) : QString();
        list->item(row)->setData(Qt::AccessibleTextRole,
                                 pairRowName(toQ(sources.at(k)), k < destinations.size() ? &destination : nullptr));
    }
    showSelectedRow(*list, pairs_->selectedLine(), focused);
}

void TfmMain::btnaddCClick()
{
    takePairSelections();
    runShowing(*btnNext, [this] { catalogue_->addNew(dialogs_); }, [this] { showCatalogue(); });
}

void TfmMain::btnRemCClick()
{
    takePairSelections();
    runShowing(*btnNext, [this] { catalogue_->remove(dialogs_); }, [this] { showCatalogue(); });
}

void TfmMain::btnSRCClick()
{
    takePairSelections();
    const auto entry = catalogue_->selectedEntry();
    runShowing(*btnNext, [&] { return pairs_->addSource(entry, dialogs_); }, [this] { showPairs(); });
}

void TfmMain::btnDSTClick()
{
    takePairSelections();
    const auto entry = catalogue_->selectedEntry();
    runShowing(*btnNext, [&] { return pairs_->addDest(entry, dialogs_); }, [this] { showPairs(); });
}

void TfmMain::btnKemraUpgClick()
{
    takePairSelections();
    runShowing(*btnNext, [this] { return pairs_->preset(dialogs_); }, [this] { showPairs(); });
}

void TfmMain::btnRemoveSDClick()
{
    takePairSelections();
    runShowing(*btnNext, [this] { return pairs_->remove(dialogs_); }, [this] { showPairs(); });
}

} // namespace quillbox
