// Test helper for the Windows end-to-end runs: holds one file open the way
// another program would, so the tool meets a sharing violation.
//
//   holdfile.exe FILE ACCESS SHARE
//     ACCESS: r, w or rw; SHARE: none, r, w or rw
//
// Writes "held" and a line end once the file is open, then keeps it open
// until its standard input reaches its end (the test closes the pipe) or a
// minute has passed. Exit code 0 after holding, 1 when the file could not be
// opened, 2 for a usage error.

#include <windows.h>

#include <cstring>

namespace {

bool ParseMode(const char* text, DWORD read, DWORD write, DWORD* mode) {
  if (std::strcmp(text, "none") == 0) {
    *mode = 0;
  } else if (std::strcmp(text, "r") == 0) {
    *mode = read;
  } else if (std::strcmp(text, "w") == 0) {
    *mode = write;
  } else if (std::strcmp(text, "rw") == 0) {
    *mode = read | write;
  } else {
    return false;
  }
  return true;
}

void Say(const char* text) {
  DWORD written;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text,
              static_cast<DWORD>(std::strlen(text)), &written,
              /*overlapped=*/nullptr);
}

DWORD WINAPI DrainInput(void*) {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  char buffer[64];
  DWORD got;
  while (::ReadFile(input, buffer, sizeof buffer, &got,
                    /*overlapped=*/nullptr) &&
         got > 0) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  DWORD access = 0;
  DWORD share = 0;
  if (argc != 4 || !ParseMode(argv[2], GENERIC_READ, GENERIC_WRITE, &access) ||
      access == 0 ||
      !ParseMode(argv[3], FILE_SHARE_READ, FILE_SHARE_WRITE, &share)) {
    Say("usage: holdfile FILE r|w|rw none|r|w|rw\r\n");
    return 2;
  }
  HANDLE file = ::CreateFileA(argv[1], access, share, /*security=*/nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              /*template_file=*/nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Say("cannot open\r\n");
    return 1;
  }
  Say("held\r\n");

  // The end of standard input is the signal to let go; the deadline keeps a
  // test that died halfway from leaving the file held for ever.
  const DWORD kDeadlineMs = 60 * 1000;
  HANDLE reader = ::CreateThread(/*security=*/nullptr, /*stack_size=*/0,
                                 DrainInput, /*parameter=*/nullptr,
                                 /*flags=*/0, /*thread_id=*/nullptr);
  if (reader != nullptr) ::WaitForSingleObject(reader, kDeadlineMs);
  ::CloseHandle(file);
  return 0;
}
