#include "equalizer/FilterTypeTable.h"

#include <gtest/gtest.h>

TEST (Placeholder, Builds) {}
