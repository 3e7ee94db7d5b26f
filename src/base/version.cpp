/*
 * Hands out the version string that the build defines.
 */
#include "base/version.h"

#ifndef PLINKFOLD_VERSION
#error "PLINKFOLD_VERSION must be defined by the build"
#endif

namespace plinkfold {

const char* ProgramVersion() {
    return PLINKFOLD_VERSION;
}

} // namespace plinkfold
