// When two paths reach one file, or one entry of one folder: the rule every
// guard asks before a file is written or read as a part. A file system that
// folds case (FAT, exFAT and NTFS everywhere, folders with casefold on Linux)
// may give each spelling of a name its own identity (exFAT through FUSE), so
// identity alone does not tell it: names are compared as that file system
// compares them.
#pragma once

#include "files/host.h"

#include <string>

// True when paths `a` and `b` may be in one folder: their folders are one
// (the same identity), or have the same full path once case is folded.
// Folders that cannot be looked at are taken as one when named alike.
[[nodiscard]] bool same_folder(const std::string &a, const std::string &b);

// True when paths `a` and `b` may name one place: one file by identity, or,
// their links followed, names alike once case is folded in one folder
// (whether anything is there yet or not).
[[nodiscard]] bool same_place(const std::string &a, const std::string &b);

// True when the file at `path`, whose facts `there` were just taken, may be
// the file open in `held`, which was opened as `held_path`: the same place by
// name, or one file by the facts of `held` as they stand now. Those are taken
// again, not those of its open: a file touched since (a source changed while
// a prompt waited) has another length and time of change.
[[nodiscard]] bool may_be_held_file(const std::string &path, const FileFacts &there,
                                    const Stream &held, const std::string &held_path);

// True when the file at `path`, whose facts `there` were just taken, is the
// file being written in `held` (opened as `held_path`): the same place by
// name, or one file by identity, that of `held` taken again now. A file being
// written grows and is changed this very second, so length and time of change
// would take a part written just before for it: they are not compared.
[[nodiscard]] bool is_file_being_written(const std::string &path, const FileFacts &there,
                                         const Stream &held, const std::string &held_path);
