#pragma once

// The catalogue of component class names the pairs are built from: kept sorted with case ignored, mirrored in
// its file after every change. Questions go to the user through Dialogs; failures (the file cannot be read or
// written) are raised as Error for the window's error box.

#include "Dialogs.h"
#include "base/TextLines.h"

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

    // Asks for a name; adds it at its sorted place and saves unless an entry is the same name already; then
    // selects the last entry of that name. A failed save leaves the new entry in, the selection
    // where it was, and raises.
    void addNew(Dialogs& dialogs);
    // Asks "Remove <entry>?" for the selected entry; on OK removes it, selects nothing and saves.
    void remove(Dialogs& dialogs);

private:
    std::size_t insertSorted(std::string entry);

    std::string filePath_;
    Lines entries_;
    int selected_ = -1;
};

} // namespace quillbox
