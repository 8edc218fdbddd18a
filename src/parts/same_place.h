// When two paths reach one file, or one entry of one folder: the rule every
// guard asks before a file is written or read as a part. A file system that
// folds case (FAT, exFAT and NTFS everywhere, folders with casefold on Linux)
// may give each spelling of a name its own identity (exFAT through FUSE), so
// identity alone does not tell it: names are compared as that file system
// compares them.
#pragma once

#include "files/host.h"

#include <string>

// True when `a` and `b` may be one file. Inode numbers alone do not tell it
// everywhere: a FUSE file system (exFAT on a stick) numbers each spelling of
// a name apart, and an overlay shows its upper folder's files under another
// device (with the same inode number, and, after a copy of its metadata
// only, another time of change). So two files of the same length are taken
// as one as well when they were last changed in the same second, or carry
// the same inode number on two devices: a rare pair of other files is
// refused, never one file written over by another name.
[[nodiscard]] bool may_be_one_file(const FileFacts &a, const FileFacts &b);

// True when paths `a` and `b` may be in one folder: their folders are one
// (the same identity), or have the same full path once case is folded.
// Folders that cannot be looked at are taken as one when named alike.
[[nodiscard]] bool same_folder(Host &host, const std::string &a, const std::string &b);

// True when paths `a` and `b` may name one place: one file by identity, or,
// their links followed, names alike once case is folded in one folder
// (whether anything is there yet or not).
[[nodiscard]] bool same_place(Host &host, const std::string &a, const std::string &b);

// True when the file at `path`, whose facts `there` were just taken, may be
// the file open in `held`, which was opened as `held_path`: the same place by
// name, or one file by the facts of `held` as they stand now. Those are taken
// again, not those of its open: a file touched since (a source changed while
// a prompt waited) has another length and time of change.
[[nodiscard]] bool may_be_held_file(Host &host, const std::string &path, const FileFacts &there,
                                    const Stream &held, const std::string &held_path);
