// Where this build keeps the programs a user runs and the files shipped beside
// them (the change log, the default sounds); the test programs lie elsewhere.
#pragma once

#include <string>

namespace pvtest {

// The shipped programs' folder, with a trailing "/".
std::string ProgramFolder();

}  // namespace pvtest
