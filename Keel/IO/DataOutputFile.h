#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "Keel/IO/IDataOutput.h"
#include "Keel/IO/LockImpl.h"
#include "platform/base/RefCountable.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::Core {

// Writes one new file through the C library, flushing after every Write. The file is created
// private (0600) or truncated, its missing folders are made, and a link in its place is refused.
// Every failure throws IOException with TagDescription (the system's text) only.
class DataOutputFile : public virtual IDataOutput {
 public:
  static boost::intrusive_ptr<IDataOutput> Create(const ioPath& path);

  // Closes file when it is not null.
  static void Fclose(FILE* file);

  // True when the file is open.
  bool Good() const;

  // Returns what fwrite took (possibly short; the caller compares); throws when the flush fails.
  uint64_t Write(const uint8_t* buffer, uint64_t size) override;
  const ioPath& GetFilename() const override;
  // The size at open, 0 since opening truncates; writes do not change it.
  uint64_t GetSize() const override;
  // Does nothing.
  void SetSize(uint64_t size) override;
  uint64_t GetPosition() const override;
  // Any position the system takes, beyond the end too (a later Write leaves a gap of zero bytes);
  // throws when the seek fails.
  void SetPosition(uint64_t position) override;

  ORVANE_IMPLEMENT_LOCKABLE(lock_)
  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  explicit DataOutputFile(const ioPath& path);
  ~DataOutputFile() override;

  LockImpl lock_;
  RefCountImpl counter_;
  ioPath path_;
  // The stream's buffer, as large as a typical download piece so that each Write costs one system
  // call; it outlives the file, which is closed first.
  std::unique_ptr<char[]> buffer_;
  std::shared_ptr<FILE> file_;
  uint64_t size_ = 0;
};

}  // namespace Orvane::Core
