/*
 * Returns the folder compiled in as PV_PROGRAM_FOLDER, a string literal, with a slash added.
 */
#include "ProgramFolder.h"

namespace pvtest {

std::string ProgramFolder() {
    return PV_PROGRAM_FOLDER "/";
}

}  // namespace pvtest
