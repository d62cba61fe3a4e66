/*
 * Runs programTestHome() while globals are initialised, before any test starts.
 */
#include "ChromeTestSupport.h"

namespace plakoris::test
{
namespace
{
[[maybe_unused]] const bool homeMade = (programTestHome(), true);
}
} // namespace plakoris::test
