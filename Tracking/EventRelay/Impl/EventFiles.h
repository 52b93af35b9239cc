#pragma once

#include <string>

#include "platform/filesystem/ioPath.h"

// File steps of the event store, on plain system calls so that every failure comes back as an
// errno value and nothing throws.
//
// Not Core::AtomicFile, which replaces one file whole: an event file is always new, it appears
// under its name only whole and never in place of another process's file of the same name, and a
// file that is still being written is unnamed or bears the store's ".json.tmp" name, which readers
// skip and trim sweeps.
namespace Orvane::Tracking::Instant::EventFiles {

// The outcome of one step: 0 on success, EEXIST when the name is taken, else the errno value.
using Errno = int;

struct WriteResult {
  enum class Stage { Done, Open, Write };
  Stage stage = Stage::Done;
  Errno error = 0;
};

// Creates `path` (0600, never an existing file, never through a link) holding `text`. A file that
// was created but not completely written is removed again.
WriteResult WriteNew(const ioPath& path, const std::string& text);

// A file without a name in `folder` (0600) holding `text`, so that no reader and no crash can
// ever see a part of it; fd is -1 on failure.
struct UnnamedFile {
  int fd = -1;
  WriteResult result;
};
UnnamedFile WriteUnnamed(const ioPath& folder, const std::string& text);

// True for an open failure that means the file system has no unnamed files.
bool IsUnsupported(Errno error);

// Gives the unnamed file `fd` the name `to` unless `to` exists, in one step. ENOENT also when the
// system cannot name unnamed files (no /proc).
Errno LinkUnnamed(int fd, const ioPath& to);

// Gives `from` the name `to` unless `to` exists, in one step: readers see the whole file or none.
Errno PublishNoReplace(const ioPath& from, const ioPath& to);

// Copies `from` to the new file `to`.
Errno CopyNew(const ioPath& from, const ioPath& to);

// Size and last write time of `path` as texts for reports; "unknown" where they cannot be read.
std::string SizeText(const ioPath& path);
std::string LastWriteTimeText(const ioPath& path);

}  // namespace Orvane::Tracking::Instant::EventFiles
