// A base header that reaches up to the player: the base layer must not see it.
#include "play/psg.h"
