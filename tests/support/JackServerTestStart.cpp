// Apart from the server itself: benchmark programs start servers too and link no test
// framework.
#include "support/JackServer.h"

#include <gtest/gtest.h>

namespace plakoris::test
{
void JackServer::startForTheTest()
{
    const auto started = start();

    if (started == Start::noJackd)
        GTEST_SKIP() << "jackd is not installed";

    ASSERT_EQ (started, Start::ready) << "jackd with the dummy driver did not come up";
}
} // namespace plakoris::test
