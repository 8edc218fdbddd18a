#include "parts/join_check.h"

#include "console/cause.h"
#include "console/keys.h"
#include "parts/manifest_line.h"
#include "parts/par2_format.h"
#include "parts/recovery_slice.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <optional>

namespace {

std::string manifest_path(const JoinCheck &check) {
    return manifest_name(check.stem);
}

bool is_there(Host &host, const std::string &path) {
    const std::optional<FileFacts> facts = file_facts(host, path);
    return facts && facts->regular;
}

// The digest that line `line` of a manifest gives `name`, in any form
// sha256sum reads.
std::optional<Digest> digest_in_line(const std::string &line, const std::string &name) {
    const ManifestEntry entry = read_manifest_line(line);
    // Where the file system folds case, so does the name a manifest lists.
    const bool named =
        host_path_style == PathStyle::dos ? same_name(entry.name, name) : entry.name == name;
    return entry.found && named ? std::optional<Digest>(entry.digest) : std::nullopt;
}

// Looks for the line of `name` in the manifest from `from` to `to`, a few KiB
// at a time: parts are listed in order, so the next part's line is most often
// the next line. `at` moves past the line found.
std::optional<Digest> find_in_range(const Stream &file, const std::string &name, std::uint64_t from,
                                    std::uint64_t to, std::uint64_t &at) {
    constexpr std::size_t STEP = 4096;
    // A line longer than this is no line of a manifest.
    constexpr std::size_t LONGEST = 1 << 16;
    unsigned char bytes[STEP];
    std::string pending;
    std::uint64_t line_start = from;
    if (seek_to(file, from))
        return std::nullopt;
    for (std::uint64_t pos = from; pos < to;) {
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(STEP, to - pos));
        if (read_block(file, bytes, step))
            return std::nullopt;
        pending.append(reinterpret_cast<const char *>(bytes), step);
        pos += step;
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            line_start += end + 1;
            if (const std::optional<Digest> digest = digest_in_line(line, name)) {
                at = line_start;
                return digest;
            }
        }
        if (pending.size() > LONGEST) {
            line_start += pending.size();
            pending.clear();
        }
    }
    return std::nullopt;
}

std::optional<Digest> manifest_line(Host &host, JoinCheck &check, const std::string &name) {
    const Stream file = open_file(host, manifest_path(check), OpenMode::read);
    const std::uint64_t length = file_length(file);
    if (!file)
        return std::nullopt;
    const std::uint64_t start = std::min(check.manifest_at, length);
    if (std::optional<Digest> found = find_in_range(file, name, start, length, check.manifest_at))
        return found;
    return find_in_range(file, name, 0, start, check.manifest_at);
}

// What the join needs of a recovery volume, read packet by packet.
struct VolumeRead {
    Par2Volume volume;
    std::uint64_t recovery_length = 0;
    Digest recovery_set;
};

// Reads and checks the packets of `file`, one after the other, those of use
// only (the recovery slice when `slice_wanted`); a damaged packet ends the
// reading (a volume this program wrote has none). A file whose descriptions
// came before its main packet is read a second time for them.
bool read_volume(const Stream &file, unsigned char *buffer, std::size_t capacity, VolumeRead &read,
                 bool slice_wanted = true) {
    // The largest packet other than a recovery slice: the main packet of a
    // set of the most files there can be.
    constexpr std::uint64_t LARGEST_PACKET = 1 << 22;
    const std::uint64_t length = file_length(file);
    bool recovery = !slice_wanted;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint64_t at = 0; at + PAR2_HEADER_SIZE <= length;) {
            unsigned char head[PAR2_HEADER_SIZE];
            if (seek_to(file, at) || read_block(file, head, sizeof head))
                return false;
            const Par2PacketHeader header = parse_par2_header(head);
            if (!header.found || header.length > length - at)
                break;
            const std::uint64_t body = header.length - PAR2_HEADER_SIZE;
            const bool slice = std::equal(header.type, header.type + 16, PAR2_RECOVERY_TYPE);
            const bool other_set =
                read.volume.set_id.size != 0 && header.set_id != read.volume.set_id;
            if (slice ? recovery || other_set
                      : !par2_wants_body(read.volume, header) || body > LARGEST_PACKET) {
                at += header.length;
                continue;
            }
            const Hash md5 = start_hash(DigestKind::md5);
            std::string kept;
            bool added = add_to_hash(md5, head + 32, 32);
            for (std::uint64_t done = 0; added && done < body;) {
                const std::size_t step =
                    static_cast<std::size_t>(std::min<std::uint64_t>(capacity, body - done));
                if (read_block(file, buffer, step))
                    return false;
                added = add_to_hash(md5, buffer, step);
                if (!slice)
                    kept.append(reinterpret_cast<const char *>(buffer), step);
                else if (done == 0 && (step < PAR2_EXPONENT_SIZE || buffer[0] || buffer[1] ||
                                       buffer[2] || buffer[3]))
                    added = false; // another exponent: of no use here
                done += step;
            }
            const Finished sum = finish_hash(md5);
            if (added && sum.found && sum.digest == header.packet_md5) {
                if (slice && body >= PAR2_EXPONENT_SIZE && !recovery) {
                    recovery = true;
                    read.volume.recovery_offset = at + PAR2_HEADER_SIZE + PAR2_EXPONENT_SIZE;
                    read.recovery_length = body - PAR2_EXPONENT_SIZE;
                    read.recovery_set = header.set_id;
                    read.volume.wanted_set = header.set_id;
                } else if (!slice) {
                    parse_par2_body(header, kept, read.volume);
                }
            }
            at += header.length;
        }
        if (!read.volume.missed || read.volume.set_id.size == 0)
            break;
        read.volume.missed = false;
    }
    read.volume.found = recovery && slice_wanted && read.volume.slice_size > 0 &&
                        read.recovery_set == read.volume.set_id &&
                        read.recovery_length == read.volume.slice_size;
    return true;
}

// The MD5 that the PAR2 index in the parts' folder (or the volume, without
// one) gives part `name`, read once a folder; none when no such file
// describes it, or before the set's part count is known.
std::optional<Digest> par2_md5_of(Host &host, JoinCheck &check, const std::string &name) {
    if (!check.par2_here || check.parts == 0)
        return std::nullopt;
    if (!check.par2_read) {
        check.par2_read = true;
        std::vector<unsigned char> buffer(1 << 16);
        for (const std::string &path :
             {par2_index_name(check.stem), par2_volume_name(check.stem)}) {
            VolumeRead read;
            read.volume.part_count = check.parts;
            const Stream file = open_file(host, path, OpenMode::read);
            if (file && read_volume(file, buffer.data(), buffer.size(), read, false) &&
                !read.volume.files.empty()) {
                check.par2_files = std::move(read.volume.files);
                break;
            }
        }
    }
    for (const Par2File &file : check.par2_files)
        if (file.name == name)
            return file.md5;
    return std::nullopt;
}

// True when the volume describes this set: each part under its name, with
// its length, within one slice.
bool volume_fits(const Par2Volume &volume, const JoinCheck &check,
                 const std::vector<PartBytes> &parts, Digest &lost_md5) {
    std::map<std::string, const Par2File *> described;
    // Only this set's descriptions are kept as the volume is read.
    for (const Par2File &file : volume.files)
        described[file.name] = &file;
    for (PartNumber number = 1; number <= parts.size(); ++number) {
        const std::string name = base_name(check.stem + part_suffix(number), host_path_style);
        const auto found = described.find(name);
        const PartBytes &part = parts[number - 1];
        if (found == described.end() || found->second->length != part.length ||
            part.length > volume.slice_size)
            return false;
        if (number == check.lost)
            lost_md5 = found->second->md5;
    }
    return true;
}

} // namespace

void look_at_folder(Host &host, JoinCheck &check, bool prompted) {
    if (check.looked && !prompted)
        return;
    check.looked = true;
    check.manifest = is_there(host, manifest_path(check));
    check.unlisted_said = false;
    check.manifest_at = 0;
    check.par2_here =
        is_there(host, par2_index_name(check.stem)) || is_there(host, par2_volume_name(check.stem));
    check.recovery = check.recovery || check.par2_here;
    check.par2_read = false;
    check.par2_files.clear();
}

bool may_lose_part(const JoinCheck &check, PartNumber number, bool missing) {
    return check.recovery && check.lost == 0 && !(missing && number == 1);
}

bool start_part_check(Host &host, JoinCheck &check, const std::string &part,
                      const unsigned char *first, std::size_t length) {
    check.part_hash.reset();
    const std::string name = base_name(part, host_path_style);
    if (check.manifest) {
        if (const std::optional<Digest> expected = manifest_line(host, check, name)) {
            check.expected = *expected;
            check.part_hash = start_hash(DigestKind::sha256);
            return add_to_hash(check.part_hash, first, length);
        }
    }
    if (const std::optional<Digest> md5 = par2_md5_of(host, check, name)) {
        check.expected = *md5;
        check.part_hash = start_hash(DigestKind::md5);
        return add_to_hash(check.part_hash, first, length);
    }
    if (check.manifest && !check.unlisted_said) {
        check.unlisted_said = true;
        report_cause(manifest_path(check),
                     "lists no line for " + name + ": that part is not checked");
    }
    return true;
}

bool part_is_damaged(JoinCheck &check) {
    if (!check.part_hash)
        return false;
    const Finished digest = finish_hash(check.part_hash);
    check.part_hash.reset();
    return !digest.found || digest.digest != check.expected;
}

StatusCode rebuild_lost_part(Medium &medium, JoinCheck &check, const std::string &output,
                             const JoinLayout &layout) {
    Host &host = medium.host;
    const std::string lost_path = check.stem + part_suffix(check.lost);
    const std::string path = par2_volume_name(check.stem);
    Stream volume = open_file(host, path, OpenMode::read);
    if (!volume) {
        report_cause(path, std::string("not found; ") + PROMPT_ANSWERS);
        std::printf("Insert disk to load %s...", path.c_str());
        if (wait_for_answer() == Answer::quit)
            return status_aborted;
        volume = open_file(host, path, OpenMode::read);
    }
    if (!volume) {
        report_cause(lost_path, check.damaged ? "damaged, and no recovery volume to rebuild it from"
                                              : "lost, and no recovery volume to rebuild it from");
        return status_loading_error;
    }
    std::printf("Loading %s\n", path.c_str());

    const std::size_t chunk = SLICE_CHUNK;
    std::unique_ptr<unsigned char[]> slice(new (std::nothrow) unsigned char[chunk]);
    std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[chunk]);
    if (!slice || !scratch) {
        report_cause(lost_path, cause_text(std::make_error_code(std::errc::not_enough_memory)));
        return status_no_memory;
    }
    VolumeRead read;
    read.volume.part_count = layout.count;
    const std::vector<PartBytes> parts =
        part_layout(layout.total, layout.first_length, check.header.size());
    Digest lost_md5;
    if (!read_volume(volume, slice.get(), chunk, read)) {
        report_cause(path, "cannot be read");
        return status_loading_error;
    }
    if (!read.volume.found || !volume_fits(read.volume, check, parts, lost_md5)) {
        report_cause(path, "holds no recovery data for this set");
        return status_loading_error;
    }

    Stream from = open_file(host, output, OpenMode::read);
    Stream to = open_to_write(medium, output, OpenMode::write_existing);
    const PartBytes &lost = parts[check.lost - 1];
    const Hash md5 = start_hash(DigestKind::md5);
    bool same_header = true;
    for (std::uint64_t at = 0; at < lost.length; at += chunk) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk, lost.length - at));
        if (!from || !to || seek_to(volume, read.volume.recovery_offset + at) ||
            read_block(volume, slice.get(), step) ||
            !xor_parts(from, parts, check.lost - 1, check.header.data(), at, slice.get(),
                       scratch.get(), step) ||
            !add_to_hash(md5, slice.get(), step)) {
            report_cause(lost_path, "cannot be rebuilt: a read failed");
            return status_loading_error;
        }
        // Part 1's header is not in the rebuilt file: the one it was named
        // and measured by must be the one rebuilt.
        std::size_t skip = 0;
        if (at < lost.header_bytes) {
            skip = static_cast<std::size_t>(std::min<std::uint64_t>(lost.header_bytes - at, step));
            same_header = same_header &&
                          std::equal(slice.get(), slice.get() + skip, check.header.data() + at);
        }
        if (skip < step) {
            std::error_code written = seek_to(to, lost.offset + at + skip - lost.header_bytes);
            if (!written)
                written = write_block(to, slice.get() + skip, step - skip);
            if (written) {
                static_cast<void>(close_written(medium, to, output));
                report_cause(lost_path, "cannot be rebuilt: " + cause_text(written));
                return status_saving_error;
            }
        }
    }
    // The rebuilt file was put on the medium when its last part was in: what
    // was rebuilt since goes there too before it takes its name.
    const Finished rebuilt = finish_hash(md5);
    const std::error_code on_medium = close_on_medium(medium, to, output);
    if (!rebuilt.found || rebuilt.digest != lost_md5) {
        report_cause(lost_path, "rebuilt from the recovery volume, but not as it was written");
        return status_loading_error;
    }
    // The rebuilt file was named, measured and laid out by the header as
    // read: with another one rebuilt, its name or its length may be wrong,
    // and only a repair of part 1 itself mends it.
    if (!same_header) {
        report_cause(lost_path, "its header is damaged, and the rebuilt file was named and "
                                "measured by it: repair the set with 'par2 repair', then join "
                                "it again");
        return status_loading_error;
    }
    if (on_medium) {
        report_cause(lost_path, "cannot be rebuilt: " + cause_text(on_medium));
        return status_saving_error;
    }
    std::printf("Rebuilt %s\n", lost_path.c_str());
    return status_ok;
}
