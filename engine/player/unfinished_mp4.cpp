#include "unfinished_mp4.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace dashview {
namespace {

uint64_t big_endian(const unsigned char *b, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i)
    v = v << 8 | b[i];
  return v;
}

bool read_exactly(const FileOps &ops, int handle, unsigned char *buffer, unsigned size) {
  unsigned done = 0;
  while (done < size) {
    int n = ops.read(handle, buffer + done, size - done);
    if (n <= 0)
      return false;
    done += unsigned(n);
  }
  return true;
}

struct Boxes {
  bool file_type = false, media = false, index = false;
};

// Walks the top-level boxes until the file or the box chain ends.
Boxes walk(const FileOps &ops, int handle) {
  Boxes seen;
  struct stat st;
  if (ops.fstat(handle, &st) != 0)
    return seen;
  const int64_t file_size = st.st_size;
  int64_t at = 0;
  for (int boxes = 0; boxes < 4096 && at + 8 <= file_size; ++boxes) {
    unsigned char header[16];
    if (ops.seek(handle, at, SEEK_SET) != at || !read_exactly(ops, handle, header, 8))
      break;
    uint64_t size = big_endian(header, 4);
    const char *type = reinterpret_cast<const char *>(header + 4);
    if (boxes == 0 && std::memcmp(type, "ftyp", 4) != 0)
      break; // not an MP4 as a recorder writes it
    if (size == 1) {
      if (!read_exactly(ops, handle, header + 8, 8))
        break;
      size = big_endian(header + 8, 8);
    }
    seen.file_type |= std::memcmp(type, "ftyp", 4) == 0;
    seen.media |= std::memcmp(type, "mdat", 4) == 0;
    seen.index |= std::memcmp(type, "moov", 4) == 0;
    // Size 0 (to the end) or a box running past the end: nothing follows.
    if (size < 8 || size > uint64_t(file_size - at))
      break;
    at += int64_t(size);
  }
  return seen;
}

} // namespace

bool IsUnfinishedMp4(const char *path, const FileOps &ops) {
  const int handle = ops.open(path, O_RDONLY, 0);
  if (handle < 0)
    return false;
  const Boxes seen = walk(ops, handle);
  ops.close(handle);
  return seen.file_type && seen.media && !seen.index;
}

} // namespace dashview
