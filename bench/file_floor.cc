// The file work of a batch run with no conversion at all: the floor that the
// tool's own runs are measured against. Everything that is not file work
// (listing the inputs, loading the texts it writes) happens before the clock
// starts, and the dirty pages of that preparation are synced first.
//
// Usage: file_floor [--texts-from ROOT] MODE DIR...   (inputs: DIR/*.dfm)
//   fresh    loads every NAME.dfm.txt, removes it, then times: read every
//            input whole and create every text file with its text; with
//            --texts-from the texts come from ROOT/DIR/NAME.dfm.txt and the
//            tree holds none, so nothing is removed
//   read     times: read every input whole and every text file whole
//   rewrite  loads every text, changes its file's last byte, then times:
//            read every input whole and write every text over its file
//   touch    only changes the last byte of every text file (untimed)
//   safe-fresh, safe-rewrite
//            as fresh and rewrite, but the least file work that never
//            leaves a text file half written: a new text goes into a file
//            without a name (O_TMPFILE), linked under its name when whole,
//            where the file system has such files; a text that replaces
//            one goes to a new file beside it, then renamed over it
//   in-place loads every text from ROOT/DIR/NAME.dfm.txt (--texts-from is
//            needed), then times: read every input whole and replace it by
//            its text the safe way, a new file beside it renamed over it
// Prints "seconds=S files=N calls_per_file=C", C being the system calls the
// timed part makes per input.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

std::vector<std::string> ListForms(const std::vector<std::string>& dirs) {
  std::vector<std::string> names;
  for (const auto& dir : dirs) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) Fail(dir);
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dfm") == 0) {
        names.push_back(dir + "/" + name);
      }
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// System calls made by ReadWhole and WriteWhole.
long g_calls = 0;

// One open, one fstat, reads until the size is delivered, one close; returns
// the size.
std::size_t ReadWhole(const std::string& name, std::vector<char>& buffer) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(name);
  struct stat st;
  if (fstat(fd, &st) != 0) Fail(name);
  std::size_t size = static_cast<std::size_t>(st.st_size);
  if (buffer.size() < size) buffer.resize(size);
  g_calls += 3;
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, buffer.data() + got, size - got);
    ++g_calls;
    if (n <= 0) Fail(name);
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  return size;
}

// Writes until the whole text is in the file named name.
void PutAll(int fd, const std::string& text, const std::string& name) {
  std::size_t put = 0;
  while (put < text.size()) {
    ssize_t n = write(fd, text.data() + put, text.size() - put);
    ++g_calls;
    if (n <= 0) Fail(name);
    put += static_cast<std::size_t>(n);
  }
}

// One open (creating or emptying the file), writes, one close.
void WriteWhole(const std::string& name, const std::string& text) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Fail(name);
  g_calls += 2;
  PutAll(fd, text, name);
  if (close(fd) != 0) Fail(name);
}

// A new file beside name with the text, then renamed over name: one open,
// writes, one close, one rename.
void ReplaceWhole(const std::string& name, const std::string& text) {
  const std::size_t slash = name.rfind('/') + 1;
  const std::string temp =
      name.substr(0, slash) + "." + name.substr(slash) + ".new";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Fail(temp);
  g_calls += 3;
  PutAll(fd, text, temp);
  if (close(fd) != 0 || rename(temp.c_str(), name.c_str()) != 0) Fail(temp);
}

// A new text through a file of its folder that has no name yet, linked
// under its name when whole: one open, writes, one link, one close. False
// when the file system makes no such files.
bool LinkWhole(const std::string& name, const std::string& text) {
  const std::size_t slash = name.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : name.substr(0, slash);
  int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  g_calls += 3;
  PutAll(fd, text, name);
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, path, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    Fail(name);
  }
  close(fd);
  return true;
}

std::string Load(const std::string& name) {
  std::vector<char> buffer;
  std::size_t size = ReadWhole(name, buffer);
  return std::string(buffer.data(), size);
}

void FlipLastByte(const std::string& name) {
  int fd = open(name.c_str(), O_RDWR | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) Fail(name);
  char c;
  if (pread(fd, &c, 1, st.st_size - 1) != 1) Fail(name);
  c = static_cast<char>(c ^ 0x01);
  if (pwrite(fd, &c, 1, st.st_size - 1) != 1) Fail(name);
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: file_floor [--texts-from ROOT] fresh|read|rewrite|"
                 "touch|safe-fresh|safe-rewrite|in-place DIR...\n");
    return 1;
  }
  int arg = 1;
  std::string texts_from;
  if (std::string(argv[arg]) == "--texts-from" && argc > 4) {
    texts_from = std::string(argv[arg + 1]) + "/";
    arg += 2;
  }
  std::string mode = argv[arg++];
  const bool safe = mode.rfind("safe-", 0) == 0;
  if (safe) mode = mode.substr(5);
  const std::vector<std::string> inputs =
      ListForms(std::vector<std::string>(argv + arg, argv + argc));
  std::vector<std::string> texts;
  const bool in_place = mode == "in-place";
  if (in_place && texts_from.empty()) {
    std::fprintf(stderr, "file_floor: in-place needs --texts-from ROOT\n");
    return 1;
  }
  if (mode == "fresh" || mode == "rewrite" || in_place) {
    texts.reserve(inputs.size());
    for (const auto& in : inputs) {
      texts.push_back(Load(texts_from + in + ".txt"));
    }
  }
  if (mode == "fresh") {
    if (texts_from.empty()) {
      for (const auto& in : inputs) {
        if (unlink((in + ".txt").c_str()) != 0) Fail(in + ".txt");
      }
    }
  } else if (mode == "rewrite" || mode == "touch") {
    for (const auto& in : inputs) FlipLastByte(in + ".txt");
    if (mode == "touch") return 0;
  } else if (mode != "read" && !in_place) {
    std::fprintf(stderr, "file_floor: unknown mode %s\n", mode.c_str());
    return 1;
  }
  sync();

  std::vector<char> buffer;
  std::vector<char> text_buffer;
  g_calls = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    ReadWhole(inputs[i], buffer);
    if (mode == "read") {
      ReadWhole(inputs[i] + ".txt", text_buffer);
    } else if (in_place) {
      ReplaceWhole(inputs[i], texts[i]);
    } else if (safe) {
      if (mode != "fresh" || !LinkWhole(inputs[i] + ".txt", texts[i])) {
        ReplaceWhole(inputs[i] + ".txt", texts[i]);
      }
    } else {
      WriteWhole(inputs[i] + ".txt", texts[i]);
    }
  }
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  std::printf("seconds=%.6f files=%zu calls_per_file=%.2f\n", elapsed.count(),
              inputs.size(),
              inputs.empty() ? 0.0 : double(g_calls) / double(inputs.size()));
  return 0;
}
