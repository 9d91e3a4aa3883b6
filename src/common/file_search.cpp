/*
 * Walks directory trees calling a callback for each entry that matches a pattern, and looks a bare
 * file name up in a fixed list of directories followed by $PATH. FindFiles seeds a set of (device,
 * inode) ids with the start directory. FindFilesBelow keeps that set equal to the directories on
 * the current descent, adding one before entering it and removing it afterwards. So a link back to
 * an ancestor is skipped, but a directory reached by two separate routes is searched each time.
 * FindFilesInStandardDirs chains FindFiles over the selected places, and FileExists goes through
 * FindExistingFile's candidate order.
 */
#include "common/file_search.h"

#include <stdlib.h>

#include <set>
#include <utility>
#include <vector>

#include "common/path_ops.h"
#include "platform/paths.h"

namespace common {
namespace {

using DirId = std::pair<uint64_t, uint64_t>;

// There are two listings per level: the pattern for matches, then "*.*" for sub-directories. A
// zero from the callback returns at once, with the stopping call counted. That ends only this
// level; the caller goes on with its next sub-directory and adds this count.
int FindFilesBelow(std::string_view directory, std::string_view pattern, bool recurse,
                   bool directories, const FindCallback& callback, std::set<DirId>& onPath) {
  int count = 0;
  for (const platform::files::DirEntry& entry :
       platform::files::FindEntries(JoinPath(directory, pattern))) {
    // With directories set only directory entries count as matches, otherwise only
    // non-directories.
    if (entry.directory != directories) continue;
    ++count;
    if (callback(JoinPath(directory, entry.name)) == 0) return count;
  }
  if (!recurse) return count;

  for (const platform::files::DirEntry& entry :
       platform::files::FindEntries(JoinPath(directory, "*.*"))) {
    // "." and ".." are skipped, or the walk would revisit the current and parent directory.
    if (!entry.directory || IsDotEntry(entry.name)) continue;
    DirId id{entry.device, entry.inode};
    // A link back to a directory on the current walk would make the recursion endless.
    if (!onPath.insert(id).second) continue;
    count += FindFilesBelow(JoinPath(directory, entry.name), pattern, recurse, directories,
                            callback, onPath);
    // Removing the id after the descent keeps the set limited to ancestors, so sibling routes to
    // the same directory still get searched.
    onPath.erase(id);
  }
  return count;
}

// Splits $PATH on ':' and drops empty parts: "/bin::/usr/bin:" gives {"/bin", "/usr/bin"}. No PATH
// variable gives an empty list.
std::vector<std::string> SearchPathDirectories() {
  std::vector<std::string> dirs;
  const char* path = getenv("PATH");
  if (path == nullptr) return dirs;
  std::string_view rest(path);
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) dirs.emplace_back(dir);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

}  // namespace

int FindFiles(std::string_view directory, std::string_view pattern, bool recurse, bool directories,
              const FindCallback& callback) {
  std::set<DirId> onPath;
  platform::files::DirEntry self;
  // An empty directory is identified as ".". If its entry cannot be read, the start directory is
  // not in the set, and a link back to it is entered once.
  if (platform::files::GetEntry(directory.empty() ? "." : directory, &self))
    onPath.insert({self.device, self.inode});
  return FindFilesBelow(directory, pattern, recurse, directories, callback, onPath);
}

int FindFilesInStandardDirs(std::string_view pattern, unsigned places, bool recurse,
                            const FindCallback& callback) {
  int count = 0;
  // The order is current, Windows, system, then program directory, always searching files only.
  if (places & kPlaceCurrentDir) count += FindFiles(".", pattern, recurse, false, callback);
  if (places & kPlaceWindowsDir)
    count += FindFiles(platform::WindowsDirectory(), pattern, recurse, false, callback);
  if (places & kPlaceSystemDir)
    count += FindFiles(platform::SystemDirectory(), pattern, recurse, false, callback);
  if (places & kPlaceProgramDir)
    count += FindFiles(platform::ProgramDirectory(), pattern, recurse, false, callback);
  return count;
}

std::string FindExistingFile(std::string_view name) {
  if (name.empty()) return std::string();
  bool hasDirectory = false;
  // Any '\', '/' or ':' counts as a directory part, and then only the name as given is tried.
  for (char c : name) hasDirectory = hasDirectory || IsPathSeparator(c);
  std::vector<std::string> candidates;
  if (hasDirectory) {
    candidates.emplace_back(name);
  } else {
    for (const std::string& dir : {platform::ProgramDirectory(), std::string("."),
                                   platform::SystemDirectory(), platform::WindowsDirectory()})
      candidates.push_back(JoinPath(dir, name));
    for (const std::string& dir : SearchPathDirectories())
      candidates.push_back(JoinPath(dir, name));
  }
  for (const std::string& candidate : candidates) {
    platform::files::DirEntry entry;
    // The first candidate that exists and is not a directory wins, returned through ResolvePath as
    // a full path.
    if (platform::files::GetEntry(candidate, &entry) && !entry.directory)
      return platform::ResolvePath(candidate);
  }
  return std::string();
}

int FileExists(std::string_view name, platform::files::DirEntry* entry) {
  std::string path = FindExistingFile(name);
  if (path.empty()) return 0;
  if (entry == nullptr) return 1;
  // The entry is read again from the found path, so a file removed between the two lookups gives
  // 0.
  return platform::files::GetEntry(path, entry) ? 1 : 0;
}

}  // namespace common
