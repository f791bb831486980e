// Writing report files: the plug-in's reports, and what the report program
// and the first command write; reading files whole; paths. Plain C++ and
// POSIX, so that all three can use it.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A report file being written, by one rule:
//
// - The report replaces its file through a temporary file beside it, put in
//   place once complete (so that a failed or partial write never leaves a
//   truncated report), where that is the same as writing the file itself:
//   when the path leads, through any symbolic links, to a regular file that
//   has no other hard link, that belongs to the process's user (or the
//   process is root, which gives the new file the old one's owner), in a
//   folder that the process may write; or to nothing yet, in such a folder.
//   The link stays, and a replaced file keeps its mode. The temporary file
//   has no name until it is put in place (O_TMPFILE, where the file system
//   has it), so that a run that is killed leaves nothing behind.
// - Otherwise the report is written in place, as Yosys's write_* commands
//   write: a regular file (in a read-only folder, with other hard links, or
//   of another owner) is opened, truncated and written; so is anything else
//   that is not a folder, such as a pipe, a terminal or a device. Nothing is
//   opened before the report is complete: until then it is held in memory,
//   so that a run that fails on the way leaves the file as it was.
// - A path that leads through /dev or /proc, such as /dev/stdout, names a
//   file that the process has open already: the report is written after
//   what it holds, whatever it is. Where the path is the process's own
//   standard output or error (the same file), the report goes through that
//   descriptor, after what the process has written there, so that the two
//   do not write over each other.
// - A report that the process may not write is an error, as opening it
//   would be, and is known as the report is begun.
//
// Writes are buffered, so a report can be written piece by piece. The first
// failure is kept; nothing after it is written. A report is put in place in
// two steps, `prepare` (the replacement is whole on disk) and `commit`, so
// that several can be put in place together or not at all (commit_together).
struct ReportFile {
	// A file that cannot be made again from the design (a baseline, which
	// holds its reasons) is `durable`: its replacement reaches the disk
	// before it replaces the file, so that a crash of the machine leaves the
	// old file or the new one. The reports can be made again: renamed into
	// place, they are whole, as a compiler's outputs are, without waiting
	// for the disk.
	explicit ReportFile(std::string path, bool durable = false) : path(std::move(path)), durable(durable) { begin(); }

	ReportFile(const ReportFile &) = delete;
	ReportFile &operator=(const ReportFile &) = delete;

	// A report that was never committed leaves no file behind, and its path
	// as it was.
	~ReportFile()
	{
		if (fd >= 0)
			close(fd);
		if (!temp_path.empty())
			unlink(temp_path.c_str());
	}

	void write(std::string_view text)
	{
		if (error != 0)
			return;
		buffer.append(text);
		if (!in_place && buffer.size() >= buffer_limit)
			flush();
	}

	const std::string &name() const { return path; }
	bool writes_in_place() const { return in_place; }

	// Completes the text: a replacement reaches the disk; a report written
	// in place is only held. Returns the system's reason for the first
	// failure, or the empty text.
	std::string prepare()
	{
		if (!in_place) {
			flush();
			// Only a replacement may need to be whole on disk before it
			// replaces the earlier file (a pipe or a terminal cannot be
			// synced).
			if (durable && error == 0 && fd >= 0 && fsync(fd) != 0)
				error = errno;
		}
		prepared = true;
		return reason();
	}

	// Puts the prepared report where it belongs. Returns the system's
	// reason for a failure, or the empty text.
	std::string commit()
	{
		if (!prepared)
			prepare();
		if (error == 0)
			in_place ? write_in_place() : replace();
		return reason();
	}

	// prepare, then commit.
	std::string finish()
	{
		const std::string failure = prepare();
		return failure.empty() ? commit() : failure;
	}

private:
	static constexpr size_t buffer_limit = 1 << 20;

	std::string path;   // as given
	bool durable;
	std::string target; // the file that the report replaces: `path`, or where its links lead
	std::string temp_path; // a named temporary file, where it has a name
	int fd = -1;            // the temporary file
	bool in_place = false;
	bool through_open_files = false; // the path leads through /dev or /proc
	int own_stream = -1;             // the process's standard output or error, where the path is one
	bool prepared = false;
	int error = 0;
	std::string buffer;

	std::string reason() const { return error == 0 ? std::string() : std::string(strerror(error)); }

	void begin()
	{
		// Where `path` leads, following its links as opening it would.
		struct stat existing;
		const bool exists = stat(path.c_str(), &existing) == 0;
		if (!exists && errno != ENOENT) {
			error = errno;
			return;
		}
		if (exists && S_ISDIR(existing.st_mode)) {
			error = EISDIR;
			return;
		}
		if (!follow_links())
			return;
		if (exists)
			for (int stream : {1, 2}) {
				struct stat open_file;
				if (fstat(stream, &open_file) == 0 && open_file.st_dev == existing.st_dev &&
				    open_file.st_ino == existing.st_ino) {
					own_stream = stream;
					in_place = true;
					return;
				}
			}
		if (through_open_files || (exists && !replaces_like_writing(existing)) || !folder_is_writable()) {
			in_place = true;
			// Writing it must be allowed, as opening it would be.
			if (faccessat(AT_FDCWD, exists ? path.c_str() : folder_of_target().c_str(), W_OK, AT_EACCESS) != 0)
				error = errno;
			return;
		}
		if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
			error = errno;
			return;
		}
		if (!create_temp_file())
			return;
		// A new file has the mode that the umask gives it. One that replaces
		// a file gets that file's owner (root may set it), or its group
		// alone where the process may not set the owner, and then its mode,
		// since a change of owner may clear the set-ID bits.
		if (exists) {
			if (fchown(fd, existing.st_uid, existing.st_gid) != 0 && fchown(fd, -1, existing.st_gid) != 0) {
				// The process's own group, as on a file that it makes anew.
			}
			if (fchmod(fd, existing.st_mode & 07777) != 0)
				error = errno;
		}
	}

	// Whether a new file renamed over the existing one leaves what writing
	// that file would: a regular file of the process's user (or any, for
	// root, which keeps the owner), with no other hard link to lose.
	static bool replaces_like_writing(const struct stat &existing)
	{
		return S_ISREG(existing.st_mode) && existing.st_nlink == 1 &&
		       (geteuid() == 0 || existing.st_uid == geteuid());
	}

	std::string folder_of_target() const
	{
		const size_t slash = target.rfind('/');
		return slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
	}

	bool folder_is_writable() const { return faccessat(AT_FDCWD, folder_of_target().c_str(), W_OK | X_OK, AT_EACCESS) == 0; }

	// Writes the whole report into `path` itself: after what it holds for a
	// file that the process has open already, else truncated, and made when
	// missing.
	void write_in_place()
	{
		int out = own_stream;
		if (out >= 0) {
			// What the process has written there so far comes first.
			fflush(nullptr);
		} else {
			const int flags = through_open_files ? O_WRONLY | O_APPEND : O_WRONLY | O_TRUNC | O_CREAT;
			out = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
			if (out < 0) {
				error = errno;
				return;
			}
		}
		write_all(out);
		if (out != own_stream && close(out) != 0 && error == 0)
			error = errno;
	}

	// Puts the replacement in place of the earlier report: gives a file
	// without a name one beside the target, then renames it over the target.
	void replace()
	{
		if (fd < 0)
			return;
		if (temp_path.empty()) {
			const std::string linked = "/proc/self/fd/" + std::to_string(fd);
			for (int attempt = 0; temp_path.empty() && attempt < 100; attempt++) {
				const std::string name = temp_name();
				if (linkat(AT_FDCWD, linked.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
					temp_path = name;
				else if (errno != EEXIST)
					break;
			}
			if (temp_path.empty()) {
				error = errno;
				return;
			}
		}
		if (close(fd) != 0 && error == 0)
			error = errno;
		fd = -1;
		if (error == 0 && rename(temp_path.c_str(), target.c_str()) != 0)
			error = errno;
		if (error != 0)
			unlink(temp_path.c_str());
		temp_path.clear();
	}

	// Sets `target` to the path that `path` leads to through its symbolic
	// links, which need not exist yet, and notes a path on the way that lies
	// in /dev or /proc, whose links name open files rather than paths.
	bool follow_links()
	{
		target = path;
		for (int links = 0;; links++) {
			if (target.rfind("/dev/", 0) == 0 || target.rfind("/proc/", 0) == 0)
				through_open_files = true;
			struct stat entry;
			if (lstat(target.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode))
				return true;
			if (links == 40) {
				error = ELOOP;
				return false;
			}
			std::string destination(entry.st_size > 0 ? entry.st_size : PATH_MAX, '\0');
			const ssize_t length = readlink(target.c_str(), destination.data(), destination.size());
			if (length < 0) {
				error = errno;
				return false;
			}
			destination.resize(length);
			const size_t slash = target.rfind('/');
			if (destination[0] != '/' && slash != std::string::npos)
				destination = target.substr(0, slash + 1) + destination;
			target = destination;
		}
	}

	// A name beside `target` that no file has yet, as the run names it.
	std::string temp_name() const
	{
		static unsigned int counter = 0;
		return target + "." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
	}

	// The temporary file beside `target`, made with the mode 0666 that the
	// umask then narrows, as for any new file: without a name where the file
	// system allows it, else under a name of its own.
	bool create_temp_file()
	{
		fd = ::open(folder_of_target().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
		if (fd >= 0)
			return true;
		for (int attempt = 0; attempt < 100; attempt++) {
			temp_path = temp_name();
			fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
			if (fd >= 0)
				return true;
			if (errno != EEXIST)
				break;
		}
		temp_path.clear();
		error = errno;
		return false;
	}

	void write_all(int out)
	{
		for (size_t written = 0; error == 0 && written < buffer.size();) {
			const ssize_t n = ::write(out, buffer.data() + written, buffer.size() - written);
			if (n >= 0)
				written += n;
			else if (errno != EINTR)
				error = errno;
		}
		buffer.clear();
	}

	void flush()
	{
		if (fd >= 0)
			write_all(fd);
		buffer.clear();
	}
};

// Puts several reports in place together, or none of them: each is prepared
// first; then those written in place, which may fail as they are written,
// and only then the replacements, which do not. Returns the first report
// that failed, with the system's reason, or null.
inline const ReportFile *commit_together(std::initializer_list<ReportFile *> files, std::string &reason)
{
	for (ReportFile *file : files)
		if (file != nullptr && !(reason = file->prepare()).empty())
			return file;
	for (bool in_place : {true, false})
		for (ReportFile *file : files)
			if (file != nullptr && file->writes_in_place() == in_place && !(reason = file->commit()).empty())
				return file;
	return nullptr;
}

// Whether nothing at all is at `path`, as opposed to a folder, a file, or a
// path that cannot be looked at (which writing there then reports).
inline bool nothing_at(const std::string &path)
{
	struct stat entry;
	return stat(path.c_str(), &entry) != 0 && errno == ENOENT;
}

// Why a file that fstat or stat described as `entry` is not one to read
// whole: a folder ("Is a directory"), or another kind than a regular file
// (or a pipe, where `pipes_too`: a FIFO, `<(generate)`), such as a device,
// which a reader would read without end, or a terminal, which it would wait
// on; the empty text for one to read.
inline std::string kind_reason(const struct stat &entry, bool pipes_too = false)
{
	if (S_ISDIR(entry.st_mode))
		return strerror(EISDIR);
	if (S_ISREG(entry.st_mode) || (pipes_too && S_ISFIFO(entry.st_mode)))
		return {};
	return pipes_too ? "not a regular file or a pipe" : "not a regular file";
}

// Why `path` is not a regular file that can be read: the system's reason
// ("No such file or directory"), or kind_reason's; the empty text where it
// is one. Opening it waits for nothing, a FIFO's writer included.
inline std::string regular_file_reason(const std::string &path)
{
	const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return strerror(errno);
	struct stat entry;
	const bool stated = fstat(fd, &entry) == 0;
	const int error = errno;
	close(fd);
	if (!stated)
		return strerror(error);
	return kind_reason(entry);
}

// A path with its "." and ".." resolved and repeated slashes dropped, by its
// text alone (as the source file was named when Yosys read it).
inline std::string normal_path(std::string_view path)
{
	const bool absolute = !path.empty() && path[0] == '/';
	std::vector<std::string_view> parts;
	size_t start = 0;
	while (start <= path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string_view::npos)
			end = path.size();
		const std::string_view part = path.substr(start, end - start);
		if (part == "..") {
			if (!parts.empty() && parts.back() != "..")
				parts.pop_back();
			else if (!absolute)
				parts.push_back(part);
		} else if (!part.empty() && part != ".") {
			parts.push_back(part);
		}
		start = end + 1;
	}
	std::string result = absolute ? "/" : "";
	for (size_t i = 0; i < parts.size(); i++) {
		if (i != 0)
			result += '/';
		result += parts[i];
	}
	return result.empty() ? "." : result;
}

inline std::string current_folder()
{
	std::string folder(4096, '\0');
	while (getcwd(folder.data(), folder.size()) == nullptr) {
		if (errno != ERANGE)
			return ".";
		folder.resize(folder.size() * 2);
	}
	folder.resize(folder.find('\0'));
	return folder;
}

// Whether two paths name one file: the same file where both are there,
// else the same path once made absolute.
inline bool same_file(const std::string &a, const std::string &b)
{
	struct stat first, second;
	if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
		return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
	auto absolute = [](const std::string &path) {
		return normal_path(!path.empty() && path[0] == '/' ? path : current_folder() + "/" + path);
	};
	return absolute(a) == absolute(b);
}

// Makes the folder `path` and its missing parents, as `mkdir -p` does, with
// the mode that the umask gives a new folder. Returns the system's reason
// when that fails, else the empty text.
inline std::string make_folders(const std::string &path)
{
	for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
		const std::string folder = path.substr(0, end);
		if (!folder.empty() && mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
			return strerror(errno);
		if (end == std::string::npos) {
			struct stat entry;
			if (stat(path.c_str(), &entry) != 0)
				return strerror(errno);
			return S_ISDIR(entry.st_mode) ? std::string() : std::string(strerror(ENOTDIR));
		}
	}
}

// Appends what `fd` holds from where it stands to its end (a pipe's, until
// it closes) to `text`, or only its first `limit` + 1 bytes where it holds
// more, so that the caller sees that it does. Returns the system's reason
// when it could not be read, else the empty text.
inline std::string read_to_end(int fd, std::string &text, size_t limit = SIZE_MAX)
{
	char piece[1 << 16];
	for (size_t read_so_far = 0;;) {
		const size_t room = limit - read_so_far >= sizeof piece ? sizeof piece : limit - read_so_far + 1;
		const ssize_t n = read(fd, piece, room);
		if (n > 0) {
			text.append(piece, size_t(n));
			read_so_far += size_t(n);
			if (read_so_far > limit)
				return {};
		} else if (n == 0) {
			return {};
		} else if (errno != EINTR) {
			return strerror(errno);
		}
	}
}

// The whole file at `path`, in `text`, read by one open: a regular file, or
// a pipe where `pipes_too` (a FIFO, `<(generate)`, /dev/stdin from one; a
// FIFO is read once a writer opens it, as any reader would, and opened only
// once, since its writer may write as soon as a reader opens it), of which
// it reads at most `limit` + 1 bytes, so that the caller sees that it holds
// more. Anything else is not read (kind_reason): a device, which a reader
// would read without end, or a terminal or a FIFO where pipes are not
// taken, which it would wait on (opening waits for nothing then). `entry`,
// where given, gets what fstat says of the file: its device and inode tell
// it whatever its path. Returns the system's reason or kind_reason's, else
// the empty text.
inline std::string read_file(const std::string &path, std::string &text, size_t limit = SIZE_MAX,
                             bool pipes_too = false, struct stat *entry = nullptr)
{
	text.clear();
	const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (pipes_too ? 0 : O_NONBLOCK));
	if (fd < 0)
		return strerror(errno);
	struct stat own_entry;
	struct stat &described = entry != nullptr ? *entry : own_entry;
	std::string reason = fstat(fd, &described) == 0 ? kind_reason(described, pipes_too) : std::string(strerror(errno));
	if (reason.empty())
		reason = read_to_end(fd, text, limit);
	close(fd);
	return reason;
}

// Writes `content` as the report file `path` (see ReportFile). Returns the
// system's reason when it could not be written, else the empty text.
inline std::string write_file(std::string path, std::string_view content)
{
	ReportFile file(std::move(path));
	file.write(content);
	return file.finish();
}

// Why writing at `path` (a file, or a folder, made where missing) could be
// turned against the user who runs the program: a symbolic link on the way
// that another user owns (not root), or a folder on the way, the one at the
// end included, that another user owns, or that any user may write but for
// a folder with the sticky bit (as /tmp has), which keeps others from
// renaming what is not theirs. Such a user could put a link where an
// output goes, or a folder of links in the place of one on the way, and
// have the run replace a file of that user's choosing. (A folder that the
// user's group may write is the group's own.) The empty text where there is
// none, or where nothing of the path is there to look at.
//
// In a user namespace of the user's own (scripts/host's, for a user who is
// not root), root and the other users all show as the one overflow user:
// a folder of that owner is refused only where its group may write it too
// (without the sticky bit).
inline std::string unsafe_output_reason(const std::string &path)
{
	const uid_t me = geteuid();
	uid_t unknown = uid_t(-1); // the overflow user, in a user namespace
	std::string map;
	if (read_file("/proc/self/uid_map", map).empty() && map.find_first_not_of(" \t\n0") != std::string::npos &&
	    map.find("4294967295") == std::string::npos) {
		std::string overflow;
		if (read_file("/proc/sys/kernel/overflowuid", overflow).empty())
			unknown = uid_t(std::strtoul(overflow.c_str(), nullptr, 10));
	}
	auto others = [&](const struct stat &entry) {
		return entry.st_uid != 0 && entry.st_uid != me &&
		       (entry.st_uid != unknown || ((entry.st_mode & S_IWGRP) && !(entry.st_mode & S_ISVTX)));
	};
	const std::string absolute = !path.empty() && path[0] == '/' ? path : current_folder() + "/" + path;
	// The links of the path as it is spelled, and its longest part that is
	// there.
	std::string there = "/";
	for (size_t end = absolute.find('/', 1);; end = absolute.find('/', end + 1)) {
		const std::string prefix = absolute.substr(0, end);
		struct stat entry;
		if (prefix.size() > 1 && lstat(prefix.c_str(), &entry) != 0)
			break;
		if (prefix.size() > 1 && S_ISLNK(entry.st_mode) && entry.st_uid != 0 && entry.st_uid != me && entry.st_uid != unknown)
			return "the symbolic link " + prefix + " belongs to another user";
		if (prefix.size() > 1)
			there = prefix;
		if (end == std::string::npos)
			break;
	}
	char resolved[PATH_MAX];
	if (realpath(there.c_str(), resolved) == nullptr)
		return {};
	// Every folder on the way to it, as it really is.
	std::string folder = resolved;
	struct stat entry;
	if (stat(folder.c_str(), &entry) == 0 && !S_ISDIR(entry.st_mode))
		folder = folder.substr(0, std::max<size_t>(folder.rfind('/'), 1));
	for (;;) {
		if (stat(folder.c_str(), &entry) != 0)
			return {};
		if (others(entry))
			return "the folder " + folder + " belongs to another user";
		if ((entry.st_mode & S_IWOTH) && !(entry.st_mode & S_ISVTX))
			return "any user may write the folder " + folder;
		if (folder == "/")
			return {};
		folder = folder.substr(0, std::max<size_t>(folder.rfind('/'), 1));
	}
}

} // namespace
