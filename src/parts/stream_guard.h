// The guard in front of the standard streams: no file a run reads or writes
// (the source, a part, the rebuilt file) is one of them. Standard output sent
// to the rebuilt file would write the console text over it; standard input
// read from a part would answer prompts with its bytes.
#pragma once

#include "console/status.h"
#include "files/host.h"
#include "parts/output_guard.h"

#include <optional>
#include <string>

// The files the standard streams are, as one run sees them: taken from the
// host once, when first asked (the identity of a stream's file does not
// change, and no question after costs a call), and kept in the run's state.
class StandardStreams {
  public:
    explicit StandardStreams(Host &host) : host_(host) {}
    Host &host() const { return host_; }
    // The facts of the regular file that standard input (0), output (1) or
    // error (2) is; none when it is anything else or closed.
    std::optional<FileFacts> file(int stream);

  private:
    Host &host_;
    bool taken_ = false;
    std::optional<FileFacts> files_[3];
};

// The standard streams that are the file of `file`, as bits: 1 input, 2
// output, 4 error. Only the identity counts: a log file that merely has a
// part's length is no part.
[[nodiscard]] unsigned standard_streams_on(StandardStreams &streams, const FileFacts &file);

// The standard streams that are the file at `path`, links followed.
[[nodiscard]] unsigned standard_streams_at(StandardStreams &streams, const std::string &path);

// The standard streams that are one of parts 1 to the count of `set`, as the
// parts' folder lists them now. The folder is listed only when a standard
// stream is a file on the parts' volume: the only case where it may be one.
[[nodiscard]] unsigned standard_streams_on_parts(StandardStreams &streams, const SetNames &set);

// Reports `code` for a run refused over `which` streams (not 0), its cause on
// standard error for `path`. An output or error among them is sent to nowhere
// first, so that neither the reports nor the text still buffered (the banner)
// reaches the file: the exit status tells.
StatusCode refuse_standard_streams(StandardStreams &streams, unsigned which, StatusCode code,
                                   const std::string &path,
                                   const char *cause = "one of the standard streams");

// Which entries of a folder a run names or may touch, for the check made
// before it writes anything to a standard stream.
enum class RunEntries {
    // '<stem>.<digits>' (a part of any set of the stem: the count is not
    // known yet) and the files beside the parts: '<stem>.sha256',
    // '<stem>.par2', '<stem>.vol0+1.par2'.
    parts,
    // '<stem>' and '<stem>.<anything>' (the rebuilt file, whose extension
    // part 1 gives), and the join's temporary names: '.<name>.dorvane~'.
    rebuilt,
};

// The standard streams that are an entry of the folder of `stem` that
// `entries` says, names compared as a file system that folds case compares
// them, links followed. The folder is listed only when a standard stream is
// a file on its volume (or the folder cannot be looked at): a log file
// elsewhere costs no listing.
[[nodiscard]] unsigned standard_streams_among(StandardStreams &streams, const std::string &stem,
                                              RunEntries entries);

// Sends the output and error among `which` streams to nowhere, and gives
// `code` when any stream is in `which` (status_ok when none is), with
// `cause` for `path` on standard error (nowhere, when that is a stream
// refused). The status is not reported: the run reports `code` in its turn,
// and neither that report nor any text before it reaches the file.
[[nodiscard]] StatusCode silence_refused_streams(StandardStreams &streams, unsigned which,
                                                 StatusCode code, const std::string &path,
                                                 const char *cause);
