// memchr for the WebAssembly build, 64 bytes a step and then 16 at a time.
// The C library's reads a word at a time, and finding the '}' that closes a
// picture's hexadecimal data (a scan of up to megabytes) took a quarter of
// compiling such a form; at 16 bytes a step, still a sixth. Linked into
// vellox.wasm, it stands in for the library's.

#include <stddef.h>
#include <stdint.h>
#include <wasm_simd128.h>

extern "C" void* memchr(const void* source, int c, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(source);
  const unsigned char byte = static_cast<unsigned char>(c);
  // Byte by byte up to a 16-byte boundary: an aligned load never crosses
  // the end of memory while its first byte is within the bytes.
  for (; n != 0 && (reinterpret_cast<uintptr_t>(p) & 15) != 0; ++p, --n) {
    if (*p == byte) return const_cast<unsigned char*>(p);
  }
  const v128_t pattern = wasm_i8x16_splat(static_cast<int8_t>(byte));
  // Four blocks a test: the block that holds the byte is found below.
  for (; n >= 64; p += 64, n -= 64) {
    const v128_t found = wasm_v128_or(
        wasm_v128_or(wasm_i8x16_eq(wasm_v128_load(p), pattern),
                     wasm_i8x16_eq(wasm_v128_load(p + 16), pattern)),
        wasm_v128_or(wasm_i8x16_eq(wasm_v128_load(p + 32), pattern),
                     wasm_i8x16_eq(wasm_v128_load(p + 48), pattern)));
    if (wasm_v128_any_true(found)) break;
  }
  for (; n != 0; p += 16) {
    const uint32_t found = static_cast<uint32_t>(
        wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(p), pattern)));
    const size_t count = n < 16 ? n : 16;
    if (found != 0) {
      const size_t at = static_cast<size_t>(__builtin_ctz(found));
      return at < count ? const_cast<unsigned char*>(p + at) : nullptr;
    }
    n -= count;
  }
  return nullptr;
}
