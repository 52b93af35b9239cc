#pragma once

#include <cstddef>
#include <string>

// File steps of the event store, on plain system calls so that every failure comes back as an
// errno value and nothing throws. Each step names its files relative to the open store folder
// `folder` (a descriptor) and follows no link, so a path re-pointed after the folder was checked
// leads none of them elsewhere.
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

// Creates `name` (0600, never an existing file, never through a link) holding `text`. A file that
// was created but not completely written is removed again.
WriteResult WriteNew(int folder, const std::string& name, const std::string& text);

// A file without a name in `folder` (0600) holding `text`, so that no reader and no crash can
// ever see a part of it; fd is -1 on failure.
struct UnnamedFile {
  int fd = -1;
  WriteResult result;
};
UnnamedFile WriteUnnamed(int folder, const std::string& text);

// True for an open failure that means the file system has no unnamed files.
bool IsUnsupported(Errno error);

// Gives the unnamed file `fd` the name `to` unless `to` exists, in one step. ENOENT also when the
// system cannot name unnamed files (no /proc).
Errno LinkUnnamed(int fd, int folder, const std::string& to);

// Gives `from` the name `to` unless `to` exists, in one step: readers see the whole file or none.
Errno PublishNoReplace(int folder, const std::string& from, const std::string& to);

// Copies the regular file `from` (at most `maxSize` bytes) to the new file `to`.
Errno CopyNew(int folder, const std::string& from, const std::string& to, std::size_t maxSize);

// Removes the entry `name` (no folder) without following it.
Errno Remove(int folder, const std::string& name);

// Size and last write time of `name` as texts for reports; "unknown" where they cannot be read.
std::string SizeText(int folder, const std::string& name);
std::string LastWriteTimeText(int folder, const std::string& name);

}  // namespace Orvane::Tracking::Instant::EventFiles
