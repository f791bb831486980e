// The cheap half of scripts/report_unconnected_ports's build check, done by
// the flow program itself so that a run with nothing to build costs the
// script no process: whether the sources' names, sizes and times are those
// that the build recorded (sources.sorted_stat, which the script writes as
// `find SOURCE... -type f -printf '%p %s %T@\n' | LC_ALL=C sort` gives them).
// Where they are not, the script judges by content and builds where it must.
#pragma once

#include "utils/file_utils.h"

#include <algorithm>
#include <dirent.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {
namespace flow {

// The line of each regular file at or below `path` (relative to the
// project folder, `project`), as find's -printf '%p %s %T@\n' writes it;
// symbolic links are not followed, as find does not.
inline void add_source_lines(const std::string &project, const std::string &path, std::vector<std::string> &lines)
{
	struct stat info;
	if (lstat((project + "/" + path).c_str(), &info) != 0)
		return;
	if (S_ISREG(info.st_mode)) {
		char time[64];
		snprintf(time, sizeof time, "%lld.%09ld0", (long long)info.st_mtim.tv_sec, (long)info.st_mtim.tv_nsec);
		lines.push_back(path + " " + std::to_string((long long)info.st_size) + " " + time + "\n");
		return;
	}
	if (!S_ISDIR(info.st_mode))
		return;
	DIR *dir = opendir((project + "/" + path).c_str());
	if (dir == nullptr)
		return;
	while (const dirent *entry = readdir(dir)) {
		const std::string name = entry->d_name;
		if (name != "." && name != "..")
			add_source_lines(project, path + "/" + name, lines);
	}
	closedir(dir);
}

// Whether the sources named in `sources` (blank-separated, relative to
// `project`) have the names, sizes and times that `stat_path` records.
inline bool sources_as_recorded(const std::string &project, const std::string &sources, const std::string &stat_path)
{
	std::string recorded;
	if (!read_file(stat_path, recorded).empty())
		return false;
	std::vector<std::string> lines;
	std::istringstream names(sources);
	for (std::string name; names >> name;)
		add_source_lines(project, name, lines);
	std::sort(lines.begin(), lines.end());
	std::string now;
	for (const std::string &line : lines)
		now += line;
	return now == recorded;
}

} // namespace flow
} // namespace
