// The WebAssembly build's memchr against a byte-by-byte search: every
// length up to past four of its 64-byte steps, from every place in a
// 16-byte block, with the byte absent, at each place, and after the end
// (where it must not be found). Run under Node by check_web.sh.

#include <cstdio>
#include <cstring>

namespace {

const unsigned char* Plain(const unsigned char* p, unsigned char byte,
                           std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == byte) return p + i;
  }
  return nullptr;
}

}  // namespace

int main() {
  alignas(16) static unsigned char block[512];
  int failures = 0;
  for (std::size_t start = 0; start < 16; ++start) {
    for (std::size_t n = 0; start + n + 16 <= sizeof block && n <= 300; ++n) {
      const unsigned char* p = block + start;
      // -1: nowhere; n: just past the end; others: at that place.
      for (long at = -1; at <= static_cast<long>(n); ++at) {
        std::memset(block, 'a', sizeof block);
        if (at >= 0) block[start + static_cast<std::size_t>(at)] = '}';
        // The same byte further on, which must not be taken for it.
        block[start + n + 8] = '}';
        const void* got = std::memchr(p, '}', n);
        const void* want = Plain(p, '}', n);
        if (got != want) {
          if (++failures <= 10) {
            std::printf("memchr: start %zu, length %zu, byte at %ld: got %td\n",
                        start, n, at,
                        got ? static_cast<const unsigned char*>(got) - p : -1);
          }
        }
      }
    }
  }
  std::printf("memchr: %d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
