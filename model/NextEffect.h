#pragma once

namespace quillbox {

// What an operation of the file or pair pages does to the wizard's Next button; the window applies it.
enum class NextEffect {
    Unchanged,
    Enable,
    Disable,
};

} // namespace quillbox
