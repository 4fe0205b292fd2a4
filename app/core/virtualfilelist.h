// The path manager's virtual file lists are read with the list-file readers of the storage layer.
#pragma once

#include "storage/listfilereader.h"
