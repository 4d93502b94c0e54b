// A path that climbs inside its room's include root: the root is a link to
// src/screen, so ".." there leads into src/ and to any room's headers.
#include "screen/../host/posix/signal_state.hpp"
