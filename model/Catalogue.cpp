#include "Catalogue.h"

#include "files/FileIo.h"
#include "base/SameName.h"

#include <algorithm>

namespace quillbox {

Lines parseCatalogueText(std::string_view text)
{
    Lines lines = splitLines(textBeforeCtrlZ(text));
    for (auto& line : lines)
        if (line.size() > Catalogue::maxEntryLength)
            line.resize(Catalogue::maxEntryLength);
    return lines;
}

Catalogue::Catalogue(std::string filePath) : filePath_(std::move(filePath)) {}

void Catalogue::select(int index)
{
    selected_ = index >= 0 && static_cast<std::size_t>(index) < entries_.size() ? index : -1;
}

std::optional<std::string> Catalogue::selectedEntry() const
{
    if (selected_ < 0)
        return std::nullopt;
    return entries_[static_cast<std::size_t>(selected_)];
}

void Catalogue::load()
{
    entries_.clear();
    selected_ = -1;
    for (auto& line : parseCatalogueText(readFile(filePath_)))
        insertSorted(std::move(line));
}

void Catalogue::save() const
{
    replaceFile(filePath_, joinLinesCrLf(entries_));
}

std::size_t Catalogue::insertSorted(std::string entry)
{
    // After any equal entries, as a sorted list box inserts, so file order survives among equals.
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), entry,
                                     [](const std::string& a, const std::string& b) { return lessIgnoringCase(a, b); });
    const auto index = static_cast<std::size_t>(at - entries_.begin());
    entries_.insert(at, std::move(entry));
    return index;
}

void Catalogue::addNew(Dialogs& dialogs)
{
    auto answer = dialogs.prompt("Add Component to List", "Component Name", "T", static_cast<int>(maxEntryLength));
    if (!answer)
        return;
    std::string name = std::move(*answer);
    if (name.size() > maxEntryLength)
        name.resize(maxEntryLength);

    const bool present = std::any_of(entries_.begin(), entries_.end(),
                                      [&name](const std::string& entry) { return isSameName(entry, name); });
    if (!present) {
        // The selection stays on its entry, also when the save below fails.
        const std::size_t at = insertSorted(name);
        if (selected_ >= 0 && static_cast<std::size_t>(selected_) >= at)
            ++selected_;
        save();
    }
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (isSameName(entries_[i], name))
            selected_ = static_cast<int>(i);
}

void Catalogue::remove(Dialogs& dialogs)
{
    if (selected_ < 0)
        return;
    const auto index = static_cast<std::size_t>(selected_);
    if (!dialogs.confirm("Remove " + entries_[index] + "?"))
        return;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    selected_ = -1;
    save();
}

} // namespace quillbox
