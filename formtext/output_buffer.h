#pragma once

// The block that receives what a conversion writes: a form's text, or the
// binary form compiled from one. It owns the memory and the limit of the
// size; writers ask it for room, fill the room and commit what they wrote.

#include <cstddef>
#include <memory>
#include <string_view>

namespace vellox::formtext {

class OutputBuffer {
 public:
  static constexpr std::size_t kDefaultLimit = 0x7FFFFFFF;

  // Room handed out for writing: [begin, end).
  struct Span {
    char* begin;
    char* end;
  };

  // limit caps the size of the text; tests lower it to reach the full text.
  explicit OutputBuffer(std::size_t limit = kDefaultLimit)
      : limit_(limit), full_limit_(limit) {}
  ~OutputBuffer();
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  const char* Data() const { return data_; }
  std::size_t Length() const { return size_; }
  std::string_view View() const { return {data_, size_}; }
  // Empties the text and keeps the block; the text is kept whole again.
  void Clear() {
    size_ = 0;
    in_scratch_ = false;
    limit_ = full_limit_;
    keep_ = kDefaultLimit;
    dropped_ = false;
  }

  // Lowers the limit to limit, past which the text raises EStreamError with
  // message in place of the out-of-memory one; limit is at most the limit.
  void Bound(std::size_t limit, const char* message);
  // Keeps the text only while it fits keep bytes or the block it has, the
  // larger: past that, the block is used again from its start, and what was
  // in it is counted against the limit and let go, so that telling whether
  // a text passes the limit costs no more memory than that. The text is
  // then only the last part written, and Dropped() tells so.
  void KeepUpTo(std::size_t keep) { keep_ = keep; }
  bool Dropped() const { return dropped_; }

  // Room for at least count bytes after the text's end. The writer fills a
  // front part of it and hands the end of what it wrote to Commit(), which
  // makes those bytes part of the text; Commit(begin) takes nothing. The
  // room is in the block itself while the block can hold count more bytes
  // under the limit. Beyond that it is a scratch area of exactly count
  // bytes, whose filled part Commit() appends when it fits under the limit
  // and otherwise rejects as a whole, so that text ending right at the limit
  // fits and the text stays a beginning of what it would have been. Raises
  // EStreamError "Out of memory while expanding memory stream" when the
  // memory cannot be had; so does a Commit() that passes the limit.
  Span Room(std::size_t count) {
    if (count <= capacity_ - size_) return {data_ + size_, data_ + capacity_};
    return RoomBeyond(count);
  }
  void Commit(const char* end) {
    if (in_scratch_) {
      CommitScratch(end);
      return;
    }
    size_ = static_cast<std::size_t>(end - data_);
  }
  // The room the block has now, which may be none.
  Span Spare() { return {data_ + size_, data_ + capacity_}; }
  // Replaces count bytes already committed, from offset at: for sizes that
  // are known only once what they count has been written.
  void Overwrite(std::size_t at, const void* bytes, std::size_t count);

  // Puts count bytes at offset at (at most Length()), moving what stands
  // from there on behind them: for a length whose size is known only once
  // what it counts has been written. Raises like Commit() past the limit.
  void Insert(std::size_t at, const void* bytes, std::size_t count);
  // Drops what stands from offset size (at most Length()) on.
  void Truncate(std::size_t size);

  // Commits up to end, then Room(count).
  Span Refill(const char* end, std::size_t count);

  // Takes room for about count more bytes now, so that the text does not
  // grow step by step. Only a hint: it stops at the limit, and when the
  // memory cannot be had it does nothing.
  void ReserveHint(std::size_t count);

 private:
  [[gnu::noinline]] Span RoomBeyond(std::size_t count);
  [[gnu::noinline]] void CommitScratch(const char* end);
  // Makes the block hold at least extra more bytes; extra fits the limit.
  void Grow(std::size_t extra);

  // Counts the text kept so far against the limit and lets it go.
  void Drop();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  // The room left under the limit for the text from data_ on: the limit,
  // less what was dropped.
  std::size_t limit_;
  std::size_t full_limit_;
  const char* limit_message_ = nullptr;
  std::size_t keep_ = kDefaultLimit;
  bool dropped_ = false;
  // Room handed out beyond what the block can take; in use until the next
  // Commit().
  std::unique_ptr<char[]> scratch_;
  std::size_t scratch_size_ = 0;
  bool in_scratch_ = false;
};

}  // namespace vellox::formtext
