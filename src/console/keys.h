// Console services shared by the front end and the operations.
#pragma once

// Flushes standard output, then reads one character of standard input and
// discards it. A carriage return is dropped, so CR LF counts as one key; at the
// end of input it returns at once.
void wait_for_key();
