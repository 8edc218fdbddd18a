#include "console/keys.h"

#include <cstdio>

void wait_for_key() {
    // A prompt is printed without a newline: it must be on screen during the wait.
    std::fflush(stdout);
    int c;
    do
        c = std::getchar();
    while (c == '\r');
}
