#pragma once

#include "replace/PairTables.h"
#include "replace/ReplaceAll.h"
#include "base/TextLines.h"
#include "rules/PropertyRules.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::cli {

// What is wrong with a pair, before anything of a run is read: an empty side, a side that is not an identifier
// (a letter, "_" or a byte of 128 and above, then those or digits: no dots, blanks or dashes), or a destination
// that is the same name as its source (letter case ignored, as the window refuses it). Nothing when it is
// sound.
std::optional<std::string> pairProblem(std::string_view source, std::string_view destination);

// What a pair may say beyond its two names: the unit of its destination ("SRC = DST in UNIT") and the rules
// for the properties of the objects it swaps (indented lines after it in a pairs file).
struct PairExtras {
    std::string unit;
    std::vector<PropertyRule> rules;
};

// Adds the pair "SRC=DST" or "SRC=DST in UNIT" (the destination is everything after the first "="), blanks and tabs around each
// name dropped, as in a pairs file. A UsageError naming the argument and what is wrong with it when there is no
// "=" or the pair has a pairProblem.
void addPair(std::string_view pair, Lines& srcNames, Lines& dstNames);
void addPair(std::string_view pair, Lines& srcNames, Lines& dstNames, std::vector<PairExtras>& extras);

// Adds the pairs of a pairs file in order: one SRC=DST a line, blanks and tabs around the line and around each
// name dropped, blank lines and lines starting with "#" skipped. "Cannot open file %s" when it cannot be read;
// a line that is no pair, or a pair with a pairProblem, is a UsageError naming the file and the line number,
// with no pair of the file added. A pair may name its destination's unit ("TButton = TBitBtn in Vcl.Buttons"),
// and indented lines after it hold rules for the properties of the objects it swaps:
//     drop MaxLength, Increment
//     rename MaxValue = Max, MinValue = Min
// An unknown rule word, a rule line before any pair or a rule without its names is a UsageError naming the
// file and the line number. (An indented line that starts with no rule word and holds "=" is a pair, as
// before.)
void readPairsFile(const std::string& path, Lines& srcNames, Lines& dstNames);
void readPairsFile(const std::string& path, Lines& srcNames, Lines& dstNames, std::vector<PairExtras>& extras);

// The warnings about pairs that chain: a later pair replaces what an earlier one puts in (its destination is,
// or with Match::Anywhere holds, the later source), so that the earlier pair's destination does not survive
// the run as given. One line each, in pair order.
std::vector<std::string> chainWarnings(const Lines& srcNames, const Lines& dstNames, Match match);
// The same with the pairs' tables made once for a run's warnings (PairTables(srcNames, dstNames)): for many
// pairs they cost more than the rest.
std::vector<std::string> chainWarnings(const PairTables& tables, const Lines& srcNames, const Lines& dstNames,
                                       Match match);

// The warnings about pairs whose source stands nowhere in the texts (each form as its text, and each unit),
// letter case ignored, nor in the destination of an earlier pair (which may make it): such a pair matches
// nothing in the whole run. texts gives each text in turn (false when there are no more); it is asked only
// while some source has not been found, so a run whose pairs all match soon reads few files for this.
std::vector<std::string> unmatchedWarnings(const Lines& srcNames, const Lines& dstNames,
                                           const std::function<bool(std::string& text)>& texts);

// The same warnings from what the run's check found while it read every file (SwapObserver::sourcesFound):
// sourcesFound[k] tells whether pair k's source stands in a form's text or a unit of the run.
std::vector<std::string> unmatchedWarnings(const Lines& srcNames, const Lines& dstNames,
                                           const std::vector<bool>& sourcesFound);
std::vector<std::string> unmatchedWarnings(const PairTables& tables, const Lines& srcNames, const Lines& dstNames,
                                           const std::vector<bool>& sourcesFound);

} // namespace quillbox::cli
