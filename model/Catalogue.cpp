#include "Catalogue.h"

#include "files/FileIo.h"
#include "base/Error.h"
#include "base/SameName.h"

#include <algorithm>
#include <functional>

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
    entries_ = sortedEntries(readFile(filePath_));
}

Lines Catalogue::sortedEntries(std::string_view text)
{
    Lines sorted;
    for (auto& line : parseCatalogueText(text))
        insertSorted(sorted, std::move(line));
    return sorted;
}

Lines Catalogue::entriesInFile(std::optional<FileStamp>& stamp) const
{
    // A catalogue not made yet is an empty one: the first name added makes the file.
    stamp = fileStamp(filePath_);
    if (!stamp)
        return {};
    return sortedEntries(readFile(filePath_));
}

void Catalogue::save() const
{
    replaceFile(filePath_, joinLinesCrLf(entries_));
}

void Catalogue::saveChange(const std::function<bool(Lines&)>& change)
{
    // The file as it is now, which another window may have changed since it was loaded, with this one change:
    // nothing anyone else saved is lost. The file is replaced only if it is still as read; when another window
    // saved in between, its file is read again and the change applied to that.
    constexpr int attempts = 8;
    for (int attempt = 1;; ++attempt) {
        std::optional<FileStamp> stamp;
        Lines inFile = entriesInFile(stamp);
        if (!change(inFile)) {
            entries_ = std::move(inFile);
            return;
        }
        try {
            ReplaceOnlyUnchanged unchanged;
            if (stamp)
                unchanged.expect(filePath_, *stamp);
            replaceFile(filePath_, joinLinesCrLf(inFile));
        } catch (const Error& e) {
            if (attempt < attempts && e.message() == formatMessage(msg::fileChangedDuringSwap, filePath_))
                continue;
            throw;
        }
        entries_ = std::move(inFile);
        return;
    }
}

std::size_t Catalogue::insertSorted(Lines& entries, std::string entry)
{
    // After any equal entries, as a sorted list box inserts, so file order survives among equals.
    const auto at = std::upper_bound(entries.begin(), entries.end(), entry,
                                     [](const std::string& a, const std::string& b) { return lessIgnoringCase(a, b); });
    const auto index = static_cast<std::size_t>(at - entries.begin());
    entries.insert(at, std::move(entry));
    return index;
}

namespace {

bool holdsName(const Lines& entries, const std::string& name)
{
    return std::any_of(entries.begin(), entries.end(), [&name](const std::string& entry) { return isSameName(entry, name); });
}

} // namespace

void Catalogue::addNew(Dialogs& dialogs)
{
    auto answer = dialogs.prompt("Add Component to List", "Component Name", "T", static_cast<int>(maxEntryLength));
    if (!answer)
        return;
    std::string name = std::move(*answer);
    if (name.size() > maxEntryLength)
        name.resize(maxEntryLength);

    if (!holdsName(entries_, name)) {
        // Shown at once, so that the new entry stays in the list also when the file cannot be read or written;
        // the selection stays on its entry.
        Lines shown = entries_;
        const std::size_t at = insertSorted(shown, name);
        const std::optional<std::string> selected = selectedEntry();
        try {
            saveChange([&name](Lines& entries) {
                if (holdsName(entries, name))
                    return false;  // another window added it meanwhile
                insertSorted(entries, name);
                return true;
            });
        } catch (...) {
            entries_ = std::move(shown);
            if (selected_ >= 0 && static_cast<std::size_t>(selected_) >= at)
                ++selected_;
            throw;
        }
        // The list is the file's now; the selected entry is found again in it.
        selected_ = -1;
        if (selected)
            for (std::size_t i = 0; i < entries_.size(); ++i)
                if (entries_[i] == *selected)
                    selected_ = static_cast<int>(i);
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
    const std::string entry = entries_[index];
    if (!dialogs.confirm("Remove " + entry + "?"))
        return;
    // Of several entries with this very text, the one of the same rank among them goes.
    const auto rank = std::count(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(index), entry);
    Lines shown = entries_;
    shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(index));
    selected_ = -1;
    try {
        saveChange([&entry, rank](Lines& entries) {
            auto at = entries.end();
            std::ptrdiff_t seen = 0;
            for (auto it = entries.begin(); it != entries.end(); ++it)
                if (*it == entry && seen++ <= rank)
                    at = it;
            if (at == entries.end())
                return false;  // another window removed it meanwhile
            entries.erase(at);
            return true;
        });
    } catch (...) {
        entries_ = std::move(shown);
        throw;
    }
}

} // namespace quillbox
