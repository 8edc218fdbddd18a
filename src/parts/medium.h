// When what a run wrote is put on the medium: before the user is asked to take
// a disk out, and at the end where a disk was swapped or is removable (the
// operations say when); here, how. A host that can flush a whole volume does
// so then. One that cannot (Windows, without an administrator's rights) has
// each file the run writes put on its medium as it is closed, since a prompt
// to take the medium out may follow any part, on any drive (USB disks and SSDs
// are fixed drives); the volume's flush then comes down to the one file named
// for it, unless that is the file last put there as it was closed.
#pragma once

#include "files/host.h"

#include <string>

// What one run has put on the medium.
struct Medium {
    explicit Medium(Host &host) : host(host), each_file(!host.flushes_volumes()) {}
    Host &host;
    // Each file written is put on its medium as it is closed.
    bool each_file;
    // The file last put on its medium as it was closed, if no file was opened
    // for writing since: a flush of its volume need not flush it again.
    std::string last_flushed;
};

// Opens `path` for writing (`mode` is not OpenMode::read) as open_file does.
[[nodiscard]] Stream open_to_write(Medium &medium, const std::string &path, OpenMode mode,
                                   std::error_code *why = nullptr);

// Closes `file`, opened with open_to_write at `path`, and checks the close;
// with `each_file`, its data is put on the medium first, and a failure there
// is the outcome (the file is closed all the same). `file` becomes null.
[[nodiscard]] std::error_code close_written(Medium &medium, Stream &file, const std::string &path);

// Puts `file`, opened with open_to_write at `path`, on the medium and closes
// it, on any host: a file about to take another's place must be whole on the
// medium first, so that a crash leaves the old file or the whole new one. It
// is flushed once, not again as it is closed. A failure of either step is the
// outcome (a null `file` fails); `file` becomes null.
[[nodiscard]] std::error_code close_on_medium(Medium &medium, Stream &file,
                                              const std::string &path);

// Puts what was written to the volume of folder `folder` on its medium, as
// Host::flush_volume does (`file_on_it` a file written there); with
// `each_file`, `file_on_it` alone is flushed, and not even that when it is
// the file last put on the medium as it was closed.
[[nodiscard]] std::error_code flush_medium(Medium &medium, const std::string &folder,
                                           const std::string &file_on_it);
