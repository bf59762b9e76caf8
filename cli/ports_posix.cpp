/*
 * Prints a fixed line and returns EXIT_DONE without looking at any port.
 */
#include <cstdio>

#include "cli/commands.h"

ExitCode RunPorts() {
    std::puts("PENDING");
    return EXIT_DONE;
}
