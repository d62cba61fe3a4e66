/*
 * Generates the program's entry point, which creates and runs a MainApplication.
 */
#include "app/MainApplication.h"

START_JUCE_APPLICATION (MainApplication)
