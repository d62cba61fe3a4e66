#include "app/PlakorisApplication.h"

START_JUCE_APPLICATION (PlakorisApplication)
