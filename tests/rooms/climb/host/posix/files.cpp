// A source that walks around its room's include root.
#include "host/files.hpp"
#include "../../screen/display.hpp"
