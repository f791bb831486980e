// Writing report files: the plug-in's reports, and what the report program
// writes. Plain C++ and POSIX, so that both can use it.
#pragma once

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A report file being written, by one rule:
//
// - The report replaces its file through a temporary file beside it, renamed
//   into place once complete (so that a failed or partial write never leaves
//   a truncated report), where that is the same as writing the file itself:
//   when the path leads, through any symbolic links, to a regular file that
//   has no other hard link, that belongs to the process's user (or the
//   process is root, which gives the new file the old one's owner), in a
//   folder that the process may write; or to nothing yet, in such a folder.
//   The link stays, and a replaced file keeps its mode.
// - Otherwise the report is written in place, as Yosys's write_* commands
//   write: a regular file (in a read-only folder, with other hard links, or
//   of another owner) is opened, truncated and written; so is anything else
//   that is not a folder, such as a pipe, a terminal or a device.
// - A path that leads through /dev or /proc, such as /dev/stdout, names a
//   file that the process has open already: the report is written after
//   what it holds, whatever it is.
// - A report that the process may not write is an error, as opening it
//   would be.
//
// Writes are buffered, so a report can be written piece by piece. The first
// failure is kept and reported by `finish`; nothing after it is written.
struct ReportFile {
	explicit ReportFile(std::string path) : path(std::move(path)) { open(); }

	ReportFile(const ReportFile &) = delete;
	ReportFile &operator=(const ReportFile &) = delete;

	// A report that was never finished leaves no temporary file behind.
	~ReportFile()
	{
		if (fd >= 0) {
			close(fd);
			if (!in_place)
				unlink(temp_path.c_str());
		}
	}

	void write(std::string_view text)
	{
		buffer.append(text);
		if (buffer.size() >= buffer_limit)
			flush();
	}

	// Completes the report: the text reaches the disk, then replaces the
	// earlier file. Returns the system's reason for the first failure, or
	// the empty text when the report is written.
	std::string finish()
	{
		flush();
		if (fd >= 0) {
			// What is written in place need not be synced (a pipe or a
			// terminal cannot be): only a replacement must be whole on disk
			// before it replaces the earlier report.
			if (error == 0 && !in_place && fsync(fd) != 0)
				error = errno;
			if (close(fd) != 0 && error == 0)
				error = errno;
			fd = -1;
			if (!in_place && (error != 0 || rename(temp_path.c_str(), target.c_str()) != 0)) {
				if (error == 0)
					error = errno;
				unlink(temp_path.c_str());
			}
		}
		return error == 0 ? std::string() : std::string(strerror(error));
	}

private:
	static constexpr size_t buffer_limit = 1 << 20;

	std::string path;   // as given
	std::string target; // the file that the report replaces: `path`, or where its links lead
	std::string temp_path;
	int fd = -1;
	bool in_place = false;
	bool through_open_files = false; // the path leads through /dev or /proc
	int error = 0;
	std::string buffer;

	void open()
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
		if (through_open_files || (exists && !replaces_like_writing(existing)) || !folder_is_writable())
			return open_in_place();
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

	bool folder_is_writable() const
	{
		const size_t slash = target.rfind('/');
		const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
		return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
	}

	// Opens `path` itself for writing: after what it holds for a file that
	// the process has open already, else truncated, and made when missing.
	void open_in_place()
	{
		in_place = true;
		const int flags = through_open_files ? O_WRONLY | O_APPEND : O_WRONLY | O_TRUNC | O_CREAT;
		fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
		if (fd < 0)
			error = errno;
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

	// A file of a name that no other file has, beside `target`, made with
	// the mode 0666 that the umask then narrows, as for any new file.
	bool create_temp_file()
	{
		static unsigned int counter = 0;
		for (int attempt = 0; attempt < 100; attempt++) {
			temp_path = target + "." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
			fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
			if (fd >= 0)
				return true;
			if (errno != EEXIST)
				break;
		}
		error = errno;
		return false;
	}

	void flush()
	{
		for (size_t written = 0; error == 0 && fd >= 0 && written < buffer.size();) {
			const ssize_t n = ::write(fd, buffer.data() + written, buffer.size() - written);
			if (n >= 0)
				written += n;
			else if (errno != EINTR)
				error = errno;
		}
		buffer.clear();
	}
};

// Whether nothing at all is at `path`, as opposed to a folder, a file, or a
// path that cannot be looked at (which writing there then reports).
inline bool nothing_at(const std::string &path)
{
	struct stat entry;
	return stat(path.c_str(), &entry) != 0 && errno == ENOENT;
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

// Writes `content` as the report file `path` (see ReportFile). Returns the
// system's reason when it could not be written, else the empty text.
inline std::string write_file(std::string path, std::string_view content)
{
	ReportFile file(std::move(path));
	file.write(content);
	return file.finish();
}

} // namespace
