#include "Cli.h"

namespace quillbox::cli {

int swap(const Arguments&) { throw UsageError{}; }

} // namespace quillbox::cli
