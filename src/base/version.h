// The program version, set by the build.
#pragma once

namespace plinkfold {

const char* ProgramVersion();

} // namespace plinkfold
