#pragma once

// Realistic Delphi forms and units made up by our own code, for the benchmarks and the comparison script.

#include "base/TextLines.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quillbox::bench {

// The ten class pairs of the generated projects: every source occurs in the generated forms and units, no
// destination does.
extern const Lines sourceNames;
extern const Lines destinationNames;

// The ten pairs first, then made-up class names (T, a prefix, a base and a suffix: TDBViewEx, TColorListPro)
// to TQb and the rest of the name, count pairs in all (at most manyPairsLimit). No made-up source occurs in the
// generated forms and units, nor is it part of another source or of any destination, so a project swaps to the
// same files whatever the count, and the pairs give the same as any single-pass replacement of them all.
constexpr std::size_t manyPairsLimit = 6240;
void makePairs(std::size_t count, Lines& sources, Lines& destinations);

// The text form of a form of about this many components: nested panels, buttons, labels, edits, lists,
// strings with quotes and control characters, sets, identifiers, floats and binary glyph and picture blocks.
// The same seed gives the same text.
std::string makeFormText(std::size_t components, unsigned seed);

// A binary form file of about targetBytes (at least one component), made through the codec.
std::string makeFormFile(std::size_t targetBytes, unsigned seed);

// A Pascal unit of about targetBytes for a form: declarations of the components by class, event handlers
// and ordinary code, with CR LF line breaks.
std::string makeUnitText(std::size_t targetBytes, unsigned seed);

// Writes bytes to path, created or overwritten in place with no flush to the disk: a generated file holds
// nobody's work. "Cannot create file %s" when that fails.
void writeGeneratedFile(const std::string& path, std::string_view bytes);

} // namespace quillbox::bench
