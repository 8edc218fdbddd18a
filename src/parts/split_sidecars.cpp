/*
 * Writes what a split puts beside its parts: a SHA-256 manifest in each folder that receives
 * parts, and, with recovery, the PAR2 index and one recovery volume. prepare_sidecars lays the
 * parts out and reads the whole source once for their PAR2 digests before any part is written. For
 * each part, start_part_digest and note_part_written run in turn; the first part on a disk writes
 * the index and opens or reopens the manifest. leave_disk closes the manifest and keeps its
 * running digest, so a later disk holding the same file can carry it on. write_recovery_volume
 * rebuilds the slice from the source after the last part.
 */
#include "parts/split_sidecars.h"

#include "console/cause.h"

#include "files/names.h"
#include "files/stop.h"
#include "parts/manifest_line.h"
#include "parts/part_create.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

namespace {

// Manifest lines name parts by base name, so the folder adds nothing to a line's size.
std::uint64_t line_size(const std::string &part) {
    return manifest_line_size(base_name(part, host_path_style));
}

std::string manifest_path(const SplitSidecars &sidecars) {
    return manifest_name(sidecars.stem);
}

std::string index_path(const SplitSidecars &sidecars) {
    return par2_index_name(sidecars.stem);
}

// A shared zero block lets padding feed the hash and CRC 4 KiB at a time without allocating.
const unsigned char zeros[4096] = {};

// Adds `count` zero bytes to `hash` and to `crc`.
bool add_zeros(const Hash &hash, std::uint32_t &crc, std::uint64_t count) {
    // For example, a count of 10000 runs as steps of 4096, 4096 and 1808.
    while (count > 0) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof zeros));
        if (!add_to_hash(hash, zeros, step))
            return false;
        crc = crc32_of(crc, zeros, step);
        count -= step;
    }
    return true;
}

// One part's PAR2 digests, taken as its bytes go by.
struct PartDigests {
    // The MD5 runs from the part's first byte. md5_16k stays null until the 16-KiB mark is
    // reached, and is then a copy of md5 at that point.
    Hash md5 = start_hash(DigestKind::md5);
    Hash md5_16k;
    std::uint64_t seen = 0;
    std::uint32_t crc = 0;

    bool add(const unsigned char *bytes, std::size_t length) {
        // The 16-KiB MD5 is the whole MD5 as it stands at 16 KiB.
        if (seen < PAR2_HASH_16K && seen + length >= PAR2_HASH_16K) {
            const std::size_t head = static_cast<std::size_t>(PAR2_HASH_16K - seen);
            if (!add_to_hash(md5, bytes, head) || !(md5_16k = copy_hash(md5)) ||
                !add_to_hash(md5, bytes + head, length - head))
                return false;
        } else if (!add_to_hash(md5, bytes, length)) {
            return false;
        }
        // The CRC covers every byte, and finish carries it on through the zero padding, so
        // slice_crc is that of the padded slice.
        crc = crc32_of(crc, bytes, length);
        seen += length;
        return true;
    }

    // Finishes `file`: the whole file's digests, then its slice's.
    bool finish(Par2File &file, std::uint64_t slice_size) {
        // A part shorter than 16 KiB never reached the mark, so its 16-KiB MD5 is its whole MD5,
        // copied before md5 is finished.
        if (!md5_16k && !(md5_16k = copy_hash(md5)))
            return false;
        const Finished small = finish_hash(md5_16k);
        // The slice hash is copied before md5 is finished, and the copy then takes zeros up to the
        // slice size. For example, a 1000-byte part in a 1024-byte slice gets 24 zeros. This
        // relies on the slice size never being below the part's length.
        Hash slice = copy_hash(md5);
        const Finished whole = finish_hash(md5);
        if (!small.found || !whole.found || !add_zeros(slice, crc, slice_size - seen))
            return false;
        const Finished padded = finish_hash(slice);
        file.length = seen;
        file.md5 = whole.digest;
        file.md5_16k = small.digest;
        file.slice_md5 = padded.digest;
        file.slice_crc = crc;
        return padded.found;
    }
};

// Reads the whole source once and takes every part's PAR2 digests.
StatusCode read_par2_digests(SplitSidecars &sidecars, const Stream &source) {
    // A failed allocation becomes a no-memory status rather than an exception.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[SLICE_CHUNK]);
    const std::string index_file = index_path(sidecars);
    if (!buffer)
        return report_failure(index_file, std::make_error_code(std::errc::not_enough_memory),
                              status_no_memory);
    Par2Set &set = sidecars.par2;
    for (std::size_t index = 0; index < sidecars.parts.size(); ++index) {
        const PartBytes &part = sidecars.parts[index];
        PartDigests digests;
        // Part 1's header is hashed from memory, because the source holds only the data. For the
        // other parts header_bytes is 0 and nothing is added.
        if (!digests.add(sidecars.header.data(), part.header_bytes))
            return report_failure(index_file, FileError::digest_failed, status_loading_error);
        // The source is read straight through, part after part, so the parts must lie in order and
        // every read follows the last.
        for (std::uint64_t done = part.header_bytes; done < part.length;) {
            const std::size_t step =
                static_cast<std::size_t>(std::min<std::uint64_t>(SLICE_CHUNK, part.length - done));
            if (const std::error_code read = read_block(source, buffer.get(), step))
                return report_failure(index_file, read, status_loading_error);
            if (!digests.add(buffer.get(), step))
                return report_failure(index_file, FileError::digest_failed, status_loading_error);
            done += step;
        }
        Par2File &file = set.files[index];
        if (!digests.finish(file, set.slice_size))
            return report_failure(index_file, FileError::digest_failed, status_loading_error);
    }
    if (!build_par2_set(set))
        return report_failure(index_file, FileError::digest_failed, status_loading_error);
    // The source is rewound so that the split reads it again from its first byte.
    if (const std::error_code sought = seek_to(source, 0))
        return report_failure(index_file, sought, status_loading_error);
    return status_ok;
}

// Writes `bytes` into a new file at `path`, closed and checked.
StatusCode write_whole(Medium &medium, const std::string &path, const std::string &bytes,
                       const PartRules &rules) {
    std::error_code why;
    // Going through create_part puts this file under the same rules for writing over as a part.
    Stream file = create_part(medium, path, rules, &why);
    if (!file)
        return report_failure(path, why, status_cannot_create);
    const std::error_code written =
        write_block(file, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    // The file is closed even when the write failed, and the write's error is the one reported.
    const std::error_code closed = close_written(medium, file, path);
    if (written || closed)
        return report_failure(path, written ? written : closed, status_saving_error);
    return status_ok;
}

// True when `file`, opened for writing at `path`, is a file the rule for
// sidecars lets this run write to once it is known to be this run's own: a
// plain file, neither the source nor a standard stream.
bool may_carry_on(Medium &medium, const std::string &path, const FileFacts &there,
                  const PartRules &rules) {
    // The rules are copied, so the caller's stay as they are.
    PartRules own = rules;
    own.header = nullptr;
    own.set_found = true;
    return may_write_over(medium.host, path, there, own) == WriteOver::yes;
}

// The file at `path` opened for reading, when it is the file `there` was
// taken from; null otherwise.
Stream open_same(Host &host, const std::string &path, const FileFacts &there) {
    // A second open for reading is accepted only when its identity matches `there`, so a file
    // swapped in after the look is not read.
    Stream file = open_file(host, path, OpenMode::read);
    if (!file || !same_file(file_facts(file).id, there.id))
        return nullptr;
    return file;
}

// The SHA-256 of the first `length` bytes of `file`; `found` false when they
// cannot be read or hashed.
Finished digest_of_file(const Stream &file, std::uint64_t length) {
    const Hash hash = start_hash(DigestKind::sha256);
    std::vector<unsigned char> buffer(16384);
    // A hash that could not be started skips the loop and gives an empty Finished.
    for (std::uint64_t done = 0; hash && done < length;) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
        if (read_block(file, buffer.data(), step) || !add_to_hash(hash, buffer.data(), step))
            return {};
        done += step;
    }
    return hash ? finish_hash(hash) : Finished{};
}

// The manifest at `path`, open at its end, when it is one this run left at a
// prompt, holding exactly what the run wrote to it: its running digest and
// length are taken back. Null for any other file, which stays as it is.
Stream reopen_left_manifest(Medium &medium, SplitSidecars &sidecars, const std::string &path,
                            const PartRules &rules) {
    // Only a manifest left on an earlier disk can be carried on.
    if (sidecars.left.empty())
        return nullptr;
    Stream manifest = open_to_write(medium, path, OpenMode::write_existing);
    if (!manifest)
        return nullptr;
    const FileFacts there = file_facts(manifest);
    const std::uint64_t length = file_length(manifest);
    const auto same_length = [length](const SplitSidecars::LeftManifest &left) {
        return left.length == length;
    };
    // Lengths are compared first, so a file whose length matches no left manifest is never read.
    if (std::none_of(sidecars.left.begin(), sidecars.left.end(), same_length) ||
        !may_carry_on(medium, path, there, rules))
        return nullptr;
    const Stream read = open_same(medium.host, path, there);
    const Finished found = read ? digest_of_file(read, length) : Finished{};
    if (!found.found)
        return nullptr;
    // A match takes back that manifest's running hash and length and removes it from `left`, so
    // each left manifest is carried on at most once. The stream is left at the file's end for
    // appending.
    for (auto left = sidecars.left.begin(); left != sidecars.left.end(); ++left)
        if (left->length == length && left->digest == found.digest) {
            if (seek_to(manifest, length))
                return nullptr;
            sidecars.manifest_hash = std::move(left->running);
            sidecars.manifest_length = length;
            sidecars.left.erase(left);
            return manifest;
        }
    return nullptr;
}

// True when the file at `path` is this set's PAR2 index, written by this run
// on the disk now in place: a plain file that holds exactly its bytes.
bool index_already_there(Medium &medium, const SplitSidecars &sidecars, const std::string &path,
                         const PartRules &rules) {
    // Only after this run wrote an index can one on this disk be its own. Comparing lengths first
    // spares reading a file of another size.
    if (!sidecars.index_written)
        return false;
    const ErrorOr<FileFacts> there = medium.host.look(path, Follow::no_link);
    const std::string &bytes = sidecars.par2.critical;
    if (!there || there->length != bytes.size() || !may_carry_on(medium, path, *there, rules))
        return false;
    const Stream read = open_same(medium.host, path, *there);
    // The length is checked again through the open, since the file may have changed after the
    // look.
    if (!read || file_length(read) != bytes.size())
        return false;
    std::string found(bytes.size(), '\0');
    return !read_block(read, reinterpret_cast<unsigned char *>(&found[0]), found.size()) &&
           found == bytes;
}

} // namespace

StatusCode prepare_sidecars(SplitSidecars &sidecars, const SplitExtras &extras,
                            const std::string &stem, const PartHeader &header,
                            std::uint64_t part_size, const Stream &source) {
    sidecars.extras = extras;
    sidecars.stem = stem;
    // Without recovery, prepare keeps only the extras and the stem, and the source is not read.
    if (!extras.recovery)
        return status_ok;
    const PartNumber count = count_parts(header, part_size);
    // PAR2 gives each part one slice, so a set of more parts is refused before anything is
    // written.
    if (count > PAR2_MAX_SLICES) {
        report_cause("--recovery", std::to_string(count) + " parts, more than the " +
                                       std::to_string(PAR2_MAX_SLICES) +
                                       " that one PAR2 recovery set holds; take larger parts");
        return report_status(status_bad_parameters);
    }
    // The header is encoded into room for the largest one and then cut to its real length, which
    // becomes part 1's header_bytes.
    sidecars.header.resize(MAX_HEADER_SIZE);
    sidecars.header.resize(encode_header(header, sidecars.header.data()));
    sidecars.parts = part_layout(header.total_length, part_size, sidecars.header.size());
    std::uint64_t longest = 0;
    // The longest part, part 1 counted with its header, sets the slice size that every part is
    // padded to.
    for (PartNumber number = 1; number <= sidecars.parts.size(); ++number) {
        longest = std::max(longest, sidecars.parts[number - 1].length);
        Par2File file;
        file.name = base_name(stem + part_suffix(number), host_path_style);
        sidecars.par2.files.push_back(file);
    }
    sidecars.par2.slice_size = par2_slice_size(longest);
    return read_par2_digests(sidecars, source);
}

std::uint64_t in_blocks(std::uint64_t bytes, std::uint64_t block) {
    // Rounds up to whole blocks; 5000 bytes in 4096-byte blocks is 8192. A block of 0 or 1 leaves
    // the count as it is.
    if (block <= 1)
        return bytes;
    const std::uint64_t rest = bytes % block;
    return rest == 0 ? bytes : bytes + (block - rest);
}

std::uint64_t sidecar_room(const SplitSidecars &sidecars, const std::string &part,
                           std::uint64_t block) {
    if (!sidecars.extras.manifest)
        return 0;
    const std::uint64_t written = sidecars.manifest ? sidecars.manifest_length : 0;
    // The manifest's growth in whole blocks. With 4096-byte blocks, 4000 bytes written and a
    // 120-byte line, 8192 - 4096 = 4096.
    std::uint64_t room = in_blocks(written + line_size(part), block) - in_blocks(written, block);
    // Before the manifest is open on this disk, the index that is written with it is counted as
    // well.
    if (!sidecars.manifest && sidecars.extras.recovery)
        room += in_blocks(sidecars.par2.critical.size(), block);
    return room;
}

bool start_part_digest(SplitSidecars &sidecars, const unsigned char *first, std::size_t length) {
    if (!sidecars.extras.manifest)
        return true;
    // Each part starts a fresh SHA-256, which note_part_written finishes and clears.
    sidecars.part_hash = start_hash(DigestKind::sha256);
    return add_to_hash(sidecars.part_hash, first, length);
}

StatusCode note_part_written(Medium &medium, SplitSidecars &sidecars, const std::string &part,
                             const PartRules &rules) {
    if (!sidecars.extras.manifest)
        return status_ok;
    const Finished digest = finish_hash(sidecars.part_hash);
    sidecars.part_hash.reset();
    if (!digest.found)
        return report_failure(part, FileError::digest_failed, status_loading_error);
    // The first part written on a disk brings the index, unless this run's own index is already
    // there, and then the manifest. A manifest left whole on an earlier disk is reopened;
    // otherwise a new one is created.
    if (!sidecars.manifest) {
        if (sidecars.extras.recovery &&
            !index_already_there(medium, sidecars, index_path(sidecars), rules)) {
            const StatusCode index =
                write_whole(medium, index_path(sidecars), sidecars.par2.critical, rules);
            if (index != status_ok)
                return index;
            sidecars.index_written = true;
        }
        sidecars.manifest = reopen_left_manifest(medium, sidecars, manifest_path(sidecars), rules);
        if (!sidecars.manifest) {
            std::error_code why;
            sidecars.manifest = create_part(medium, manifest_path(sidecars), rules, &why);
            if (!sidecars.manifest)
                return report_failure(manifest_path(sidecars), why, status_cannot_create);
            // A new manifest starts its length and running hash from nothing.
            sidecars.manifest_length = 0;
            sidecars.manifest_hash = start_hash(DigestKind::sha256);
        }
    }
    const std::string line = manifest_line(digest.digest, base_name(part, host_path_style));
    const auto *bytes = reinterpret_cast<const unsigned char *>(line.data());
    if (const std::error_code written = write_block(sidecars.manifest, bytes, line.size()))
        return report_failure(manifest_path(sidecars), written, status_saving_error);
    sidecars.manifest_length += line.size();
    // A digest that fails only costs the manifest its recognition later.
    if (sidecars.manifest_hash && !add_to_hash(sidecars.manifest_hash, bytes, line.size()))
        sidecars.manifest_hash.reset();
    return status_ok;
}

StatusCode leave_disk(Medium &medium, SplitSidecars &sidecars) {
    if (!sidecars.manifest)
        return status_ok;
    // On a failed close, the manifest is reported and not recorded as left, so it will never be
    // reopened.
    if (const std::error_code closed =
            close_written(medium, sidecars.manifest, manifest_path(sidecars))) {
        report_cause(manifest_path(sidecars), cause_text(closed));
        return status_saving_error;
    }
    // The running hash moves into `left` and is finished only through a copy, so it can carry on
    // if the manifest is found again. A manifest whose digest cannot be had is not kept.
    SplitSidecars::LeftManifest left;
    left.length = sidecars.manifest_length;
    left.running = std::move(sidecars.manifest_hash);
    const Hash copy = left.running ? copy_hash(left.running) : nullptr;
    const Finished digest = copy ? finish_hash(copy) : Finished{};
    if (digest.found) {
        left.digest = digest.digest;
        sidecars.left.push_back(std::move(left));
    }
    return status_ok;
}

std::string recovery_volume_path(const SplitSidecars &sidecars) {
    return par2_volume_name(sidecars.stem);
}

std::uint64_t recovery_volume_size(const SplitSidecars &sidecars) {
    // The recovery packet (header, exponent and slice), followed by the critical packets. A
    // 1024-byte slice and 600 bytes of critical packets give 64 + 4 + 1024 + 600 = 1692.
    return PAR2_HEADER_SIZE + PAR2_EXPONENT_SIZE + sidecars.par2.slice_size +
           sidecars.par2.critical.size();
}

StatusCode write_recovery_volume(Medium &medium, SplitSidecars &sidecars, const PartRules &rules) {
    const Par2Set &set = sidecars.par2;
    // A chunk is never larger than the slice, so a small slice needs only small buffers.
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(SLICE_CHUNK, set.slice_size));
    std::unique_ptr<unsigned char[]> slice(new (std::nothrow) unsigned char[chunk]);
    std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[chunk]);
    const std::string path = recovery_volume_path(sidecars);
    if (!slice || !scratch)
        return report_failure(path, std::make_error_code(std::errc::not_enough_memory),
                              status_no_memory);
    // From its creation until it is whole, a stop removes the volume.
    hold_stops();
    std::error_code why;
    Stream volume = create_part(medium, path, rules, &why);
    // Marking the volume inside held stops means no stop can fall between its creation and its
    // mark.
    if (volume)
        mark_unfinished(path);
    release_stops();
    if (!volume)
        return report_failure(path, why, status_cannot_create);
    // The packet's header holds the MD5 of its data: room is kept for it, and
    // it is written once the data is out.
    const std::string exponent(PAR2_EXPONENT_SIZE, '\0');
    const std::string blank(PAR2_HEADER_SIZE, '\0');
    // The packet MD5 covers everything from the set ID on: set ID, type, exponent, then the slice
    // data.
    const Hash md5 = start_hash(DigestKind::md5);
    const auto *id = set.set_id.bytes.data();
    bool written =
        add_to_hash(md5, id, 16) && add_to_hash(md5, PAR2_RECOVERY_TYPE, 16) &&
        add_to_hash(md5, reinterpret_cast<const unsigned char *>(exponent.data()), exponent.size());
    // A blank header and the zero exponent go first; the real header is written over the blank at
    // offset 0 at the end.
    written =
        written &&
        write_block(volume, reinterpret_cast<const unsigned char *>((blank + exponent).data()),
                    blank.size() + exponent.size()) == std::error_code();
    // A failed write ends the loop before the next chunk.
    for (std::uint64_t at = 0; written && at < set.slice_size; at += chunk) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk, set.slice_size - at));
        // Each chunk starts at zero, and a skip of parts.size() leaves no part out, so the chunk
        // becomes the XOR of every part.
        std::fill(slice.get(), slice.get() + step, 0);
        if (!xor_parts(*rules.source, sidecars.parts, sidecars.parts.size(), sidecars.header.data(),
                       at, slice.get(), scratch.get(), step)) {
            // The close's result is ignored, because the read failure is the one reported.
            static_cast<void>(close_written(medium, volume, path));
            return report_failure(path, "the source cannot be read for it", status_loading_error);
        }
        written = add_to_hash(md5, slice.get(), step) && !write_block(volume, slice.get(), step);
    }
    const Finished packet_md5 = finish_hash(md5);
    if (written && packet_md5.found) {
        const std::string header = par2_packet_header(
            set.set_id, PAR2_RECOVERY_TYPE, PAR2_EXPONENT_SIZE + set.slice_size, packet_md5.digest);
        // The critical packets follow the slice, then a seek back writes the finished header over
        // the blank.
        written = !write_block(volume, reinterpret_cast<const unsigned char *>(set.critical.data()),
                               set.critical.size()) &&
                  !seek_to(volume, 0) &&
                  !write_block(volume, reinterpret_cast<const unsigned char *>(header.data()),
                               header.size());
    }
    const std::error_code closed = close_written(medium, volume, path);
    mark_unfinished("");
    if (!written || closed)
        return report_failure(path, closed ? closed : std::make_error_code(std::errc::io_error),
                              status_saving_error);
    return status_ok;
}

StatusCode remove_stale_sidecars(Host &host, const SplitSidecars &sidecars,
                                 const PartRules &rules) {
    // Stale sidecars can lie there only when an old set was found.
    if (!rules.set_found)
        return status_ok;
    const std::vector<std::string> written = sidecar_paths(sidecars.extras, sidecars.stem);
    PartRules old_set = rules;
    old_set.header = nullptr;
    // Every name a split can write is checked. The ones this split writes are skipped, as they are
    // about to be written over.
    for (const std::string &path : sidecar_paths(SplitExtras{true, true}, sidecars.stem)) {
        if (std::find(written.begin(), written.end(), path) != written.end())
            continue;
        const ErrorOr<FileFacts> there = host.look(path, Follow::no_link);
        // A file that is not there, or that may_write_over does not allow with no header given,
        // stays as it is.
        if (!there || may_write_over(host, path, *there, old_set) != WriteOver::yes)
            continue;
        // The first removal that fails stops the walk and is reported.
        if (const std::error_code removed = host.remove(path))
            return report_failure(path, removed, status_saving_error);
    }
    return status_ok;
}

std::vector<std::string> sidecar_paths(const SplitExtras &extras, const std::string &stem) {
    std::vector<std::string> paths;
    // The paths come in a fixed order: manifest, index, then volume.
    if (extras.manifest)
        paths.push_back(manifest_name(stem));
    if (extras.recovery) {
        paths.push_back(par2_index_name(stem));
        paths.push_back(par2_volume_name(stem));
    }
    return paths;
}
