#pragma once

// The form files chosen for a swap: the candidates of the directory being browsed, with the candidate
// selected there, and the selection list of accepted form file paths in order of acceptance, without two
// entries naming the same path in any letter case. A form file is accepted only when its unit file exists.

#include "Dialogs.h"
#include "NextEffect.h"
#include "base/TextLines.h"

#include <string>
#include <unordered_set>

namespace quillbox {

// The mask of the form file list: every kind of form file, in any letter case.
inline constexpr std::string_view formFileMask = "*.DFM;*.FMX;*.XFM;*.LFM";

class FileSelection {
public:
    // The directory being browsed and its candidate file names in list order, with the selected one (-1 for
    // none); what the file list shows.
    void setCandidates(std::string directory, Lines names, int selected = -1);
    const std::string& directory() const { return directory_; }
    const Lines& candidates() const { return candidates_; }
    int selectedCandidate() const { return candidate_; }
    void selectCandidate(int index);
    // The full path of candidate index: the directory and the name with one separator between them.
    std::string candidatePath(int index) const;

    // The accepted form file paths, in order of acceptance, and the selected one (-1 for none).
    const Lines& entries() const { return entries_; }
    int selectedEntry() const { return entry_; }
    void selectEntry(int index);

    // Accepts the selected candidate when its unit file exists (appending it unless listed already) and moves
    // the candidate selection to the next file; otherwise the error "PAS file not found for this form file.".
    NextEffect add(Dialogs& dialogs);
    // Accepts every candidate in list order as add does, with one error box for each one without a unit file;
    // the candidate selection stays.
    NextEffect addAll(Dialogs& dialogs);
    // Deletes the selected entry; nothing is selected afterwards.
    NextEffect del();
    // Deletes every entry.
    NextEffect delAll();

private:
    bool accept(const std::string& path, Dialogs& dialogs);

    std::string directory_;
    Lines candidates_;
    int candidate_ = -1;
    Lines entries_;
    // The entries with a to z folded onto A to Z: the same-name test of a new path against all of them at once.
    std::unordered_set<std::string> folded_;
    int entry_ = -1;
};

} // namespace quillbox
