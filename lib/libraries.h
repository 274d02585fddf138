// The library sources that the programs drawing or reading parts take their
// symbols from: those named with --library, or else every library source of
// the design's directory, told on standard error so that a user sees which.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pfile.h"
#include "symbols.h"

namespace sheetkit {

// The library sources of the directory `dir` ("" for the current one, else a
// name ending in its separator): its files, links to files included, whose
// names end in ".L" or ".l", each as `dir` + its name, in the byte order of
// the names. A directory that cannot be listed has none.
std::vector<std::string> LibrarySourcesIn(const std::string& dir);

// The line that tells which sources were found, as "<program>: libraries:
// A.L B.L\n" (names shown with control bytes made visible), or without any,
// "<program>: no *.L file in the design directory: <without>\n".
std::string LibrariesLine(std::string_view program, const std::vector<std::string>& names,
                          std::string_view without);

// The symbols of every source named, a later symbol of a name replacing an
// earlier one. A source that cannot be read ends the run through Fail.
SymbolLibrary ReadLibrarySources(IoState& io, const std::vector<std::string>& names);

}  // namespace sheetkit
