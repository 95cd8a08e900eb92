#pragma once

#include "core/ProgramIcon.h"
#include "core/StoragePlaces.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrix::platform {

// A file error carrying the system's own message, shown to the user as it is.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A regular file (links followed) at the path exactly as given; folders do not count, nor
// does a path holding a NUL byte.
bool fileExists(const std::string& path);

// A folder (links followed) at the path exactly as given.
bool folderExists(const std::string& path);

// The program a tool path names, as execvp finds it: a path with a slash as it is; a bare
// name (no slash) looked up in the folders of PATH, the first executable regular file found.
// Nothing when a bare name is found nowhere.
std::optional<std::string> resolveProgram(const std::string& path);

// As resolveProgram, but a path with a slash (or none) counts only when it names an executable
// regular file there, as a bare name found on PATH does: what can be started, or nothing.
std::optional<std::string> findExecutable(const std::string& path);

// The path with every link and "." or ".." resolved, or nothing when it names nothing.
std::optional<std::string> canonicalPath(const std::string& path);

// The XDG data folders, most important first: $XDG_DATA_HOME (else ~/.local/share), then
// each of $XDG_DATA_DIRS (else /usr/local/share and /usr/share); relative entries ignored.
std::vector<std::string> xdgDataFolders();

// The regular files under `folder` and its subfolders (links to folders not followed) whose
// names end with `suffix`, in no particular order, at most `maxFiles` of them; none when the
// folder cannot be read.
std::vector<std::string> filesEndingWith(const std::string& folder, const std::string& suffix,
                                         std::size_t maxFiles);

// An environment variable's value, "" when it is unset.
std::string environmentValue(const char* name);
// The same as the system holds it: null when it is unset (a lookup for code that tells unset
// from empty).
const char* environmentVariable(const char* name);

// Full path of the running executable.
std::string executablePath();

// Where this user's settings and icon cache live, from the folder of the running executable
// (its full path, as executablePath gives it) and the environment.
StoragePlaces storagePlaces(const std::string& executable);

// Creates a folder and any missing parents (new ones private to the user); FileError when
// that fails. An existing folder is left as it is.
void makeFolders(const std::string& folder);

// The folder part of a path including its trailing separator ("" when there is none).
std::string folderWithSeparator(const std::string& path);

// The names of the entries of `folder` ("" for the current folder) that equal `name` without
// regard to ASCII letter case, in no particular order; none when the folder cannot be read.
std::vector<std::string> entriesNamedLike(const std::string& folder, const std::string& name);
// The names of the entries of `folder`, at most `maxNames`, in no particular order, without
// looking at any of them; none when the folder cannot be read.
std::vector<std::string> entryNames(const std::string& folder, std::size_t maxNames);

// The size and modification time (nanoseconds since the epoch) of the file a path names
// (links followed), or nothing when there is none.
struct FileStatus {
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
};
std::optional<FileStatus> fileStatus(const std::string& path);

// The whole file, or nothing when it does not exist. Throws FileError when it exists
// but cannot be read (no permission, a folder, an I/O error), and FileTooLarge as soon as
// more than `maxBytes` have been read, whatever size the file reports (files in /proc report
// none).
class FileTooLarge : public FileError {
public:
    using FileError::FileError;
};
std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes);

// A small file read whole into `data` (whose capacity is reused from call to call), without
// blocking on a FIFO: the number of bytes read, or nothing when no file is there (a folder
// counts as none). FileError when it cannot be read, is not a regular file, or holds more
// than `maxBytes`, so a huge or endless file never costs more than the bound.
std::optional<std::size_t> readSmallFile(const std::string& path, std::size_t maxBytes,
                                         std::vector<unsigned char>& data);

// Opens a regular file (links followed) for reads at any offset and lends it to `use`, so a
// parser reads only the parts it needs of a file of any size. False, without calling `use`,
// when there is no such file, it cannot be read, or it is not a regular file (a FIFO or a
// device is never opened for reading).
bool withRandomAccess(const std::string& path, const std::function<void(const ByteReader&)>& use);

// Replaces the file's contents atomically: a temporary file in the same folder is written,
// flushed to disk and renamed over the old one, keeping the old file's permissions (and its
// owner, where allowed). A symbolic link is followed to its target, also a dangling one. A
// file the user may not write is refused ("Permission denied"); a writable file in a folder
// the user may not write is rewritten in place. On any failure the old file stays as it was
// and FileError carries the system's message.
void writeFileAtomically(const std::string& path, const std::string& contents);

// Many files at once, each as writeFileAtomically writes it, but made durable with one sync
// per file system instead of one per file. Either every file is replaced or, when writing or
// syncing fails, none (FileError with the system's message).
void writeFilesAtomically(const std::vector<std::pair<std::string, std::string>>& files);

// Removes the temporary files that saves into `folder` left behind when their process was
// killed; saves still in progress are left alone.
void removeLeftoverTemporaries(const std::string& folder);
// The same for the saves of one file: in its folder, and, when it is a symbolic link, in the
// folder of its target, where its saves make their temporary files.
void removeLeftoverTemporariesOf(const std::string& file);

// Writes `contents` to a new file that only this user may read, in $XDG_RUNTIME_DIR (else the
// temporary folder), named after `prefix`; gives its path. FileError when it cannot.
std::string writePrivateFile(const std::string& prefix, const std::string& contents);

// Reads and removes a file that writePrivateFile(prefix, ...) made, for a program of
// Kestrix's own that is handed its path: only a regular file of this user with mode 0600,
// named as writePrivateFile names it in its folder, opened without following a link or
// waiting on a FIFO, of at most `maxBytes`. Otherwise FileError says what is wrong, and
// nothing is removed.
std::string takePrivateFile(const std::string& prefix, const std::string& path,
                            std::size_t maxBytes);

// Copies a file over `to` (replacing it), atomically as above.
void copyFile(const std::string& from, const std::string& to);
// Renames a file within its file system, replacing `to`; the system's reason when it cannot.
void renameFile(const std::string& from, const std::string& to);

} // namespace kestrix::platform
