// pvcli: a command-line client of the service, for tests, benchmarks and support.
#include "libparcelviaapi.h"

int main() { return 1; }
