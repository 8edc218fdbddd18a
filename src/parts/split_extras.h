// What a split writes besides its parts.
#pragma once

struct SplitExtras {
    // '<stem>.sha256' in each folder that receives parts, listing them.
    bool manifest = false;
    // The PAR2 index '<stem>.par2' on every disk, and one recovery volume
    // '<stem>.vol0+1.par2' after the last part (the manifest too).
    bool recovery = false;
};
