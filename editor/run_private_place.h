// run_private_place.h - the editor's private place for its run
// (durable/private_place.h), shared by the save's journals, the rescue copies
// and the crash handler, each handed it by the editor.
//
// runPrivatePlace()
//   Opened on the first call (main calls it at start-up, before the frame loop
//   and before any other thread), and tried again by a later call while it
//   could not be opened, so a place the user mends is found. Once open it is
//   kept, and its name is never resolved again.
// reopenRunPrivatePlace()
//   Closes the run's place and opens it again from the environment as it is
//   now; returns what openPrivatePlace returned. For a process that changes the
//   variables that name the places (the tests); the editor never needs it.
#pragma once

#include "durable/private_place.h"

const PrivatePlace& runPrivatePlace();
int reopenRunPrivatePlace();
