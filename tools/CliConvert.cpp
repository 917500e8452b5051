#include "Cli.h"

namespace quillbox::cli {

int toText(const Arguments&) { throw UsageError{}; }

int toForm(const Arguments&) { throw UsageError{}; }

} // namespace quillbox::cli
