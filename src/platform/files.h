// Files and directories: directory search with wildcards, directory entries, and plain file
// handles. Every name goes through OsPath(); names handed back are the program's single-byte text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::files {

struct DirEntry {
  std::string name;        // the entry's own name, as it is spelled on disk
  bool directory = false;  // a directory, or a symbolic link to one
  bool symlink = false;
  bool readOnly = false;
  uint64_t size = 0;
  int64_t lastWriteTime = 0;  // seconds since 1970-01-01 UTC
  uint64_t device = 0;        // with inode: which directory this is, to notice a loop
  uint64_t inode = 0;
};

// True when a name matches a wildcard pattern ("*" any run of characters, "?" one character)
// without regard to letter case; a pattern ending in ".*" also matches names without a dot, so
// "*.*" matches every name.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// The entries of the directory named by the pattern's directory part whose names match its last
// component, "." and ".." included when they match, in the directory's order. An empty vector
// when the directory does not exist or cannot be read.
std::vector<DirEntry> FindEntries(std::string_view pattern);

// The directory entry of an existing file or directory.
bool GetEntry(std::string_view path, DirEntry* out);

bool Exists(std::string_view path);
bool IsDirectory(std::string_view path);
// True when path names a regular file that can be opened for reading (the existence test of the
// platform's file-open search, which opens the file). A directory, a device or a pipe is not one;
// nothing waits on a pipe.
bool IsReadableFile(std::string_view path);

// A plain file handle. Open modes as the program's file calls use them.
//   Read         an existing file (not a directory)
//   Replace      writes a new file under a temporary name beside it; Close() puts it in place
//                when every write succeeded, so the file is either the old one or the whole new
//                one. Destroyed without Close(), or after a failed write, the old file stays. A
//                symbolic link stays and the file it names is replaced; an existing file keeps
//                its permission bits.
class File {
 public:
  enum class Mode { Read, Replace };
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  bool Open(std::string_view path, Mode mode);
  bool IsOpen() const { return fd_ >= 0; }
  // Bytes read (0 at the end), or -1 on error.
  long Read(void* buffer, size_t size);
  // True when every byte was written.
  bool Write(const void* data, size_t size);
  bool Close();  // false when the data could not be written out (or put in place)

 private:
  void Discard();

  int fd_ = -1;
  bool failed_ = false;    // a write failed: a replacement is not put in place
  std::string temporary_;  // Replace: the file being written
  std::string target_;     // Replace: the file it replaces
};

// The whole content of a file, or false.
bool ReadWholeFile(std::string_view path, std::string* out);

// Removes a file (not a directory). True when it is gone.
bool DeleteFile(std::string_view path);

}  // namespace platform::files
