// The song header block written at the top of the output with -h: the addresses of the
// song's tables, so a program finds them from one label.
#pragma once

#include "output/writer.h"

namespace plinkfold {

void OutputHeader(OutputWriter& out);

} // namespace plinkfold
