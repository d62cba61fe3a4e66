#pragma once

#include <juce_core/juce_core.h>

namespace plakoris::test
{
/** Points HOME at a folder of this test program's own for the rest of its run and removes
    the folder when the program ends; every call returns that folder. The built-in products
    keep their settings and presets below HOME: a program whose products must never touch
    the real ones calls it at start-up, before any product exists. */
const juce::File& programTestHome();
} // namespace plakoris::test
