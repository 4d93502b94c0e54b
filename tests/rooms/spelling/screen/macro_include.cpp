// An include through a macro, which no reading of the spelling sees.
#define HOST_HEADER <unistd.h>
#include HOST_HEADER
