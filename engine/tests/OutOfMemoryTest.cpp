// An allocation that cannot be made ends with the one message for it, however the standard library tells it.

#include "TestSupport.h"

#include "base/Error.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

using namespace quillbox;
using namespace quillbox::testsupport;

TEST(OutOfMemory, AFailedAllocationAndASizePastWhatAContainerCanHoldAreToldAlike)
{
    const std::string message = "Out of memory while expanding memory stream";
    EXPECT_EQ(messageOf([] { withOutOfMemoryReported([] { throw std::bad_alloc(); }); }), message);
    // Not a constant, so that the compiler does not judge the size itself.
    volatile std::size_t more = 1;
    EXPECT_EQ(messageOf([&] {
                  withOutOfMemoryReported([&] {
                      std::vector<char> bytes;
                      bytes.reserve(bytes.max_size() + more);
                  });
              }),
              message);
    EXPECT_EQ(withOutOfMemoryReported([] { return 7; }), 7);
}
