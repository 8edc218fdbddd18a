// The entries of a set's folder, one at a time: what the guards look at when
// a file may stand there under another name.
#pragma once

#include "files/host.h"
#include "files/names.h"

#include <optional>
#include <string>

// Lists the folder of `stem` (every path of the set less its suffix) and
// gives `visit` each entry whose name `named` takes, with the entry's facts,
// links followed (none when it cannot be looked at), until `visit` returns
// true. The entry is looked at as the stem spells the folder ('d:toto' gives
// 'd:toto.002', in the current folder of D:). True when `visit` stopped the
// walk, false when it did not, none when the folder cannot be listed. The
// work is one listing and one look at each entry named: it grows with what
// the folder holds, never with what a header claims.
template <typename Named, typename Visit>
std::optional<bool> visit_set_entries(Host &host, const std::string &stem, const Named &named,
                                      const Visit &visit) {
    ErrorOr<std::unique_ptr<Listing>> listing = host.list(folder_of(stem, host_path_style));
    if (!listing)
        return std::nullopt;
    const std::string prefix =
        stem.substr(0, stem.size() - base_name(stem, host_path_style).size());
    while (const std::optional<std::string> name = (*listing)->next())
        if (named(*name) && visit(file_facts(host, prefix + *name)))
            return true;
    return false;
}
