// A header of the operating system in quotes: the compiler finds it where
// it finds <unistd.h>.
#include "unistd.h"
