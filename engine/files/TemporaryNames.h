#pragma once

// The names of our temporaries, ".quillbox-HOST-PID-N": short whatever the target's name, so that every name
// the system allows can be replaced, and telling which host and process made them, so that one left by a
// killed run can be known for certain as ours and stale.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillbox::files {

// A name no other temporary of this process has had.
std::string temporaryName();

// The process that made a temporary of ours on this host, or 0 when name is not one of ours.
std::uint64_t writerOf(std::string_view name);

// Removes the temporaries of ours in directory whose writer is gone: only names this program makes, made on
// this host, by a process that no longer exists, regular files owned by us. Once per directory and process.
void removeStaleTemporaries(const std::string& directory);

} // namespace quillbox::files
