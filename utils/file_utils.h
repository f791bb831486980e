// Writing report files.
#pragma once

#include "kernel/yosys.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// Writes `content` to the file `path`, replacing it whole. The text goes to a
// new temporary file beside `path` that is renamed over it only once it is
// complete, so a failed or partial write never leaves a truncated file and
// the previous file stays as it was. A failure is logged as a warning naming
// the path and the system's reason; it does not end the command.
inline void write_file(std::string path, std::string content)
{
	// A report reached through a symbolic link is replaced where the link
	// points, as opening the path would; the link stays.
	std::string target = path;
	struct stat link;
	if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
		if (char *resolved = realpath(path.c_str(), nullptr)) {
			target = resolved;
			free(resolved);
		}
	}

	std::string temp_path = target + ".XXXXXX";
	int fd = mkstemp(temp_path.data());
	if (fd < 0) {
		log_warning("Cannot write report file `%s': %s.\n", path, strerror(errno));
		return;
	}

	// mkstemp creates the file for its owner alone; give it the mode that a
	// newly created file gets, or the mode of the file it replaces.
	struct stat existing;
	mode_t mode;
	if (stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
		mode = existing.st_mode & 07777;
	} else {
		mode_t mask = umask(0);
		umask(mask);
		mode = 0666 & ~mask;
	}

	int error = fchmod(fd, mode) == 0 ? 0 : errno;
	for (size_t written = 0; error == 0 && written < content.size();) {
		ssize_t n = write(fd, content.data() + written, content.size() - written);
		if (n >= 0)
			written += n;
		else if (errno != EINTR)
			error = errno;
	}
	if (error == 0 && fsync(fd) != 0)
		error = errno;
	if (close(fd) != 0 && error == 0)
		error = errno;
	if (error == 0 && rename(temp_path.c_str(), target.c_str()) != 0)
		error = errno;
	if (error != 0) {
		unlink(temp_path.c_str());
		log_warning("Cannot write report file `%s': %s.\n", path, strerror(error));
	}
}

PRIVATE_NAMESPACE_END
