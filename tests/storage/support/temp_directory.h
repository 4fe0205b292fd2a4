// The storage tests' name for the shared test directory.
#pragma once

#include "tests/support/test_directory.h"
