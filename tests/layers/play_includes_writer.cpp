// An internal header of the compiler in the player: only the facade is exported to it.
#include "output/writer.h"
