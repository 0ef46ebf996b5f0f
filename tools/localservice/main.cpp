#include "LocalService.h"

int main() { return 0; }
