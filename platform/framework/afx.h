// Threads: any thread, each object (string, collection, file) used by one thread at a time.
// The framework's core in one include: run-time classes, exceptions, strings,
// collections, files, times and dump contexts.
#pragma once

#include "platform/framework/cfile.h"
#include "platform/framework/collections.h"
#include "platform/framework/cstring.h"
#include "platform/framework/ctime.h"
#include "platform/framework/dumpcontext.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/memfile.h"
#include "platform/framework/object.h"
#include "platform/framework/stdiofile.h"
