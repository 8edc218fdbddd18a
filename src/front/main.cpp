/*
 * Runs the two setup calls, then exits with the status run_command returns.
 */
#include "files/host.h"
#include "files/stop.h"
#include "front/command.h"

int main(int argc, char *argv[]) {
    prepare_process();
    catch_stops();
    return run_command(system_host(), argc, argv);
}
