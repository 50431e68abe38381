// The run's private place: opened once, and again while it could not be.
#include "editor/run_private_place.h"

#include <mutex>

namespace {

std::mutex runPlaceLock;
PrivatePlace runPlace;
bool runPlaceTried = false;

} // namespace

const PrivatePlace& runPrivatePlace() {
    std::lock_guard<std::mutex> hold(runPlaceLock);
    if (!runPlaceTried || runPlace.dir < 0) openPrivatePlace(&runPlace);
    runPlaceTried = true;
    return runPlace;
}

int reopenRunPrivatePlace() {
    std::lock_guard<std::mutex> hold(runPlaceLock);
    runPlaceTried = true;
    return openPrivatePlace(&runPlace);
}
