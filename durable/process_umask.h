// process_umask.h - the process's file-mode creation mask, read without
// changing it (replace_file.cpp is the caller).
//
// processUmask() reads the mask from /proc/self/status ("Umask:"), so that a
// save on another thread (the lost-display handler's) never sees a mask that
// is set to 0 for a moment. Where the system does not tell, it is the mask the
// process had when the module was loaded, read once then by setting it and
// setting it back.
#pragma once

#include <sys/types.h>

mode_t processUmask();
