#pragma once

// The catalogue of component class names the pairs are built from: kept sorted with case ignored, mirrored in
// its file after every change. Questions go to the user through Dialogs; failures (the file cannot be read or
// written) are raised as Error for the window's error box.

#include "Dialogs.h"
#include "files/FileIo.h"
#include "base/TextLines.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox {

// The name of the catalogue file in the program's directory.
inline constexpr std::string_view catalogueFileName = "tarnwick.cmp";

// The entries a catalogue file holds, in file order: lines split at CR LF, LF or CR, the data ending at the
// first Ctrl-Z, each line cut after its 255th byte. Empty lines are entries; NUL and other control bytes stay
// in their entry.
Lines parseCatalogueText(std::string_view text);

class Catalogue {
public:
    static constexpr std::size_t maxEntryLength = 255;

    // filePath: the catalogue file that Load reads and every change saves to.
    explicit Catalogue(std::string filePath);

    const std::string& filePath() const { return filePath_; }
    const Lines& entries() const { return entries_; }

    // The selected entry's index, or -1; selecting anything outside the list selects nothing.
    int selectedIndex() const { return selected_; }
    void select(int index);
    // The selected entry's text, nothing when no entry is selected.
    std::optional<std::string> selectedEntry() const;

    // Replaces the entries with the file's, sorted; no selection. "Cannot open file %s" when it cannot be read,
    // and the catalogue is then empty.
    void load();
    // Writes every entry followed by CR LF, replacing the file whole; "Cannot create file %s" (or "Stream write
    // error") when that fails, leaving the old file as it was.
    void save() const;

    // Asks for a name; unless an entry is the same name already, adds it to the file as the file is now (made
    // when there is none) unless the file holds that name by then, and the entries become the file's; then
    // selects the last entry of that name. A file that cannot be read or written leaves the new entry in the
    // entries as they were, the selection where it was, and raises.
    void addNew(Dialogs& dialogs);
    // Asks "Remove <entry>?" for the selected entry; on OK removes it from the file as the file is now (where
    // the file still holds it) and the entries become the file's; nothing is selected. A file that cannot be
    // read or written leaves the entry removed from the entries as they were, and raises.
    void remove(Dialogs& dialogs);

private:
    static std::size_t insertSorted(Lines& entries, std::string entry);
    static Lines sortedEntries(std::string_view text);
    // The entries of the catalogue file as it is now, sorted, and the file's stamp; none when there is no file.
    Lines entriesInFile(std::optional<FileStamp>& stamp) const;
    // Applies change to the file's entries as they are now and writes them where it changed anything, again
    // from the file read anew when another writer replaced it meanwhile; the entries are then the file's.
    void saveChange(const std::function<bool(Lines&)>& change);

    std::string filePath_;
    Lines entries_;
    int selected_ = -1;
};

} // namespace quillbox
