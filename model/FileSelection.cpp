/*
 * Moves form file paths from the browsed candidates into the selection list, singly or all at
 * once. Both ways go through accept, which looks for the unit file and drops repeats. The list and
 * its set of case-folded keys must change together, or the repeat test goes wrong.
 */
#include "FileSelection.h"

#include "DirectoryListing.h"
#include "units/UnitPath.h"

namespace quillbox {
namespace {

bool validIndex(int index, const Lines& list)
{
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

// The key under which two paths are the same name: equal once a to z are folded onto A to Z.
std::string foldedName(std::string_view name)
{
    std::string key(name);
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key;
}

} // namespace

void FileSelection::setCandidates(std::string directory, Lines names, int selected)
{
    directory_ = std::move(directory);
    candidates_ = std::move(names);
    // Must come after the new names are stored, as the index is checked against them.
    selectCandidate(selected);
}

void FileSelection::selectCandidate(int index)
{
    candidate_ = validIndex(index, candidates_) ? index : -1;
}

std::string FileSelection::candidatePath(int index) const
{
    // at() throws std::out_of_range for an index outside the list.
    return joinPath(directory_, candidates_.at(static_cast<std::size_t>(index)));
}

void FileSelection::selectEntry(int index)
{
    entry_ = validIndex(index, entries_) ? index : -1;
}

bool FileSelection::accept(const std::string& path, Dialogs& dialogs)
{
    if (!findUnitFile(path)) {
        dialogs.showError("PAS file not found for this form file.");
        return false;
    }
    // A path already listed under another letter case is not appended, yet it still counts as
    // accepted, so add moves on.
    if (folded_.insert(foldedName(path)).second)
        entries_.push_back(path);
    return true;
}

NextEffect FileSelection::add(Dialogs& dialogs)
{
    if (candidate_ < 0)
        return NextEffect::Unchanged;
    if (!accept(candidatePath(candidate_), dialogs))
        return NextEffect::Unchanged;
    // On the last candidate the selection stays where it is.
    if (static_cast<std::size_t>(candidate_) + 1 < candidates_.size())
        ++candidate_;
    return NextEffect::Enable;
}

NextEffect FileSelection::addAll(Dialogs& dialogs)
{
    NextEffect effect = NextEffect::Unchanged;
    const int count = static_cast<int>(candidates_.size());
    for (int i = 0; i < count; ++i)
        if (accept(candidatePath(i), dialogs))
            effect = NextEffect::Enable;
    return effect;
}

NextEffect FileSelection::del()
{
    if (entry_ < 0)
        return NextEffect::Unchanged;
    // The key is built from the entry, so it goes first; left behind, it would keep the same path
    // from being listed again.
    folded_.erase(foldedName(entries_[static_cast<std::size_t>(entry_)]));
    entries_.erase(entries_.begin() + entry_);
    entry_ = -1;
    return entries_.empty() ? NextEffect::Disable : NextEffect::Unchanged;
}

NextEffect FileSelection::delAll()
{
    entries_.clear();
    folded_.clear();
    entry_ = -1;
    return NextEffect::Disable;
}

} // namespace quillbox
