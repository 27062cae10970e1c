// durable_copy: the floor of a durable replace, what `cat IN > NEW`, an
// fsync of NEW and `mv NEW IN` cost together, in one small process.
//
//   durable_copy IN NEW
//
// Copies with 128 KB reads and writes, as cat does, syncs NEW's data, then
// renames NEW over IN.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int Fail(const char* what, const char* path) {
  std::fprintf(stderr, "durable_copy: %s %s: %s\n", what, path, std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: durable_copy IN NEW\n");
    return 2;
  }
  const char* in = argv[1];
  const char* out = argv[2];
  const int from = ::open(in, O_RDONLY);
  if (from < 0) return Fail("open", in);
  const int to = ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (to < 0) return Fail("create", out);
  static char buffer[128 * 1024];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail("read", in);
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return Fail("write", out);
      done += put;
    }
  }
  if (::fsync(to) != 0) return Fail("fsync", out);
  if (::close(to) != 0) return Fail("close", out);
  ::close(from);
  if (::rename(out, in) != 0) return Fail("rename", out);
  return 0;
}
