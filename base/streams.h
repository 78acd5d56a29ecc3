#pragma once

// Byte streams of the run-time layer: the abstract TStream, the growing
// in-memory TMemoryStream, and TFileStream, whose OS side each platform
// implements (see platform.h for how one is opened).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellox {

enum class SeekOrigin { kBeginning, kCurrent, kEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to count bytes; returns how many were delivered, 0 only at the
  // end. A read the system fails raises EReadError "Stream read error": a
  // failure is never taken for the end.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes up to count bytes; returns how many were taken.
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // Returns the new position.
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
  virtual std::int64_t Size() = 0;
  // Cuts or extends the stream; the position moves back to the new end when
  // it was beyond it.
  virtual void SetSize(std::int64_t size) = 0;

  std::int64_t Position() { return Seek(0, SeekOrigin::kCurrent); }
  void SetPosition(std::int64_t pos) { Seek(pos, SeekOrigin::kBeginning); }

  // Exactly count bytes or EReadError "Stream read error".
  void ReadBuffer(void* buffer, std::size_t count);
  // Exactly count bytes or EWriteError "Stream write error".
  void WriteBuffer(const void* buffer, std::size_t count);
};

// A stream over one contiguous, growing block of memory. Its size stays below
// 2^31 bytes; growing past that or past the memory that can be had raises
// EStreamError "Out of memory while expanding memory stream".
class TMemoryStream final : public TStream {
 public:
  static constexpr std::size_t kDefaultLimit = 0x7FFFFFFF;

  // limit caps the size; tests lower it to reach the out-of-memory path.
  explicit TMemoryStream(std::size_t limit = kDefaultLimit) : limit_(limit) {}
  ~TMemoryStream() override;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(size_); }
  void SetSize(std::int64_t size) override;

  const char* Data() const { return data_; }
  std::size_t Length() const { return size_; }
  std::string_view View() const { return {data_, size_}; }
  void Clear() { size_ = 0; position_ = 0; }

 private:
  void Grow(std::size_t extra);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t position_ = 0;
  std::size_t limit_;
};

// A stream read straight through to its end, such as standard input: it
// knows no size beyond the bytes it delivered, tells only its position, and
// takes no writes. A platform implements ReadNext.
class TSequentialStream : public TStream {
 public:
  std::size_t Read(void* buffer, std::size_t count) final;
  std::size_t Write(const void* buffer, std::size_t count) final;
  // Raises EStreamError "Stream read error" for anything but the position.
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) final;
  std::int64_t Size() final { return position_; }
  // Raises EStreamError "Stream write error".
  void SetSize(std::int64_t size) final;

 protected:
  // Reads up to count bytes, as Read does.
  virtual std::size_t ReadNext(void* buffer, std::size_t count) = 0;

 private:
  std::int64_t position_ = 0;
};

// Grows a block of capacity bytes, taken with malloc or realloc, so that it
// holds at least needed bytes, needed being at most limit; returns the block
// and updates capacity. Raises EStreamError "Out of memory while expanding
// memory stream" when the memory cannot be had, leaving the block as it was.
char* GrowBlock(char* data, std::size_t& capacity, std::size_t needed,
                std::size_t limit);

// A stream over an open file. The platform opens it (Platform::OpenInput and
// its siblings) and closes it on destruction.
class TFileStream : public TStream {
 public:
  explicit TFileStream(std::string file_name)
      : file_name_(std::move(file_name)) {}
  const std::string& FileName() const { return file_name_; }

 private:
  std::string file_name_;
};

}  // namespace vellox
