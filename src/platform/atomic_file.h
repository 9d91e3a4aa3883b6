// Replacing files so that a crash at any moment leaves the old or the new file: the new content
// goes to a temporary file beside the target, is flushed to disk and renamed over the target.
// Every name here is the file system's own bytes (see OsPath()).
//
// Temporary files are called ".<name>.<pid>-<counter>-<nanoseconds>.tmp". One that a killed
// writer left behind is removed by the next writer of the same file (RemoveStaleTemporaries).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace platform {

// The owner and permission bits a replacement keeps.
struct FileOwnership {
  unsigned owner = 0;
  unsigned group = 0;
  unsigned mode = 0;
};

// The file a replacement of path must replace: symbolic links followed to the file they name
// (which need not exist yet), so that the link stays. False for a link loop or an unreadable link.
bool ReplacementTarget(const std::string& path, std::string* target);

// A new temporary file beside path, opened for writing; -1 when none can be made.
int CreateTemporaryBeside(const std::string& path, std::string* temporary);

// Writes every byte; false on an error (a full disk among them).
bool WriteAllBytes(int fd, std::string_view bytes);

// Moves a finished temporary file (closed, flushed) over path and makes the rename durable.
// On failure the temporary file is removed and path is untouched.
bool CommitTemporary(const std::string& temporary, const std::string& path);

// Replaces the file at path by one holding bytes. old: the replaced file's owner and permission
// bits, which are kept, or null for a new file (default permissions). On failure the old file is
// untouched and no temporary file is left.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, const FileOwnership* old);

// Replaces a set of files (each by its content) so that a failure while writing (a full disk, a
// read-only directory) leaves every old file as it was: every new content is written to its
// temporary file and flushed before the first rename, and the renames then follow one another at
// once. On failure *error says which file and why; a rename that fails after others were done
// leaves those new files in place.
struct FileContent {
  std::string path;
  std::string_view bytes;
};
bool ReplaceFileSet(std::span<const FileContent> files, std::string* error);

// Copies source over target in the same way; the copy gets the source's permission bits.
// On failure *error says why and target is untouched.
bool CopyFileReplacing(const std::string& source, const std::string& target, std::string* error);

// Removes the temporary files of earlier writes of path that never finished: those whose writer
// is no longer running, and any older than ten minutes. Call it holding path's FileLock, so that
// no writer keeping to the lock is using one.
void RemoveStaleTemporaries(const std::string& path);

}  // namespace platform
