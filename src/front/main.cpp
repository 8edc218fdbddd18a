#include "files/host.h"
#include "front/command.h"

int main(int argc, char *argv[]) {
    prepare_process();
    return run_command(argc, argv);
}
