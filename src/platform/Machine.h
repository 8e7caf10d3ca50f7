#pragma once
// The machine a run is given: every part of the host the system talks to.
#include "platform/DiskServices.h"
#include "platform/Display.h"
#include "platform/Keyboard.h"
#include "platform/StandardStreams.h"
#include "platform/System.h"

namespace velmor {

struct Machine {
    Display& display;
    Keyboard& keyboard;
    StandardStreams& streams;
    DiskServices& disk;
    System& system;
};

}  // namespace velmor
