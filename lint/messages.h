// The findings as messages that editors and CI logs read, in the GNU form
//   FILE:LINE:COLUMN: warning: MESSAGE [RULE]
// and the paths they name.
#pragma once

#include "lint/findings.h"

#include <unistd.h>

namespace {
namespace lint {

// A path with its "." and ".." resolved and repeated slashes dropped, by its
// text alone (as the source file was named when Yosys read it).
inline std::string normal_path(const std::string &path)
{
	const bool absolute = !path.empty() && path[0] == '/';
	std::vector<std::string> parts;
	size_t start = 0;
	while (start <= path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		const std::string part = path.substr(start, end - start);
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
	for (size_t i = 0; i < parts.size(); i++)
		result += (i ? "/" : "") + parts[i];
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

// Whether a path is a Windows one ("C:\a.v", "D:/a.v", "\\server\a.v"),
// which the program shows as it stands.
inline bool is_windows_path(const std::string &path)
{
	if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
	    (path[2] == '/' || path[2] == '\\'))
		return true;
	return path.find('\\') != std::string::npos;
}

// How messages name a source file: relative to `folder` (the folder the run
// started in) when it lies below it, else absolute; a relative path is taken
// from that folder, as Yosys took it; a Windows path as it stands.
inline std::string shown_path(const std::string &file, const std::string &folder)
{
	if (file.empty() || is_windows_path(file))
		return file;
	const std::string path = normal_path(file[0] == '/' ? file : folder + "/" + file);
	const std::string base = normal_path(folder);
	if (path == base)
		return ".";
	if (base == "/")
		return path.substr(1);
	if (path.compare(0, base.size(), base) == 0 && path[base.size()] == '/')
		return path.substr(base.size() + 1);
	return path;
}

// Appends the text of a finding's message, without its location and rule,
// to `text`.
inline void append_message(const Finding &finding, std::string &text)
{
	text += finding.input() && finding.output() ? "inout '" : finding.input() ? "input '" : "output '";
	append_printable(finding.port->name, text);
	text += finding.bits.after_name();
	text += "' of module '";
	append_printable(*finding.module_name, text);
	text += "' ";
	switch (finding.rule) {
	case Rule::UNREAD_INPUT:
		text += "is never read";
		break;
	case Rule::UNDRIVEN_OUTPUT:
		text += "is never driven";
		break;
	case Rule::FLOATING_INOUT:
		text += "is neither read nor driven";
		break;
	case Rule::UNREAD_INPUT_FLATTENED:
		text += "is never read once the design is flattened: what reads it with the hierarchy kept are ports of "
		        "instances that read nothing themselves";
		break;
	case Rule::UNDRIVEN_OUTPUT_FLATTENED:
		text += "is never driven once the design is flattened: what drives it with the hierarchy kept are ports of "
		        "instances that nothing drives themselves";
		break;
	case Rule::FLOATING_INOUT_FLATTENED:
		text += "is neither read nor driven once the design is flattened: what it meets with the hierarchy kept are "
		        "ports of instances that are unconnected themselves";
		break;
	}
	// Where the module is used, so that a designer can tell which
	// instantiation leaves the port unconnected.
	const std::vector<std::string> &instances = *finding.instances;
	const size_t shown = 3;
	if (!instances.empty()) {
		text += " (in ";
		for (size_t i = 0; i < instances.size() && i < shown; i++) {
			text += i ? ", '" : "'";
			append_printable(instances[i], text);
			text += "'";
		}
		if (instances.size() > shown)
			text += " and " + std::to_string(instances.size() - shown) + " more";
		text += ")";
	}
}

// The GNU-form lines of findings, with each source file's path worked out
// once.
struct GnuMessages {
	std::string folder;  // the folder the run started in
	std::string program; // what names a finding without a usable location

	GnuMessages(std::string folder, std::string program) : folder(std::move(folder)), program(std::move(program)) {}

	// Appends the line of `finding`, whose message text (append_message's)
	// is `message`, to `text`.
	void append(const Finding &finding, std::string_view message, std::string &text)
	{
		const SourceRange &location = finding.location();
		if (location.usable()) {
			auto shown = shown_paths.find(location.file);
			if (shown == shown_paths.end())
				shown = shown_paths.emplace(location.file, shown_path(location.file, folder)).first;
			append_printable(shown->second, text);
			text += ':';
			text += std::to_string(location.line);
			text += ':';
			text += std::to_string(location.column);
		} else {
			text += program;
		}
		text += ": warning: ";
		text += message;
		text += " [";
		text += rule_id(finding.rule);
		text += "]\n";
	}

private:
	std::unordered_map<std::string, std::string> shown_paths;
};

} // namespace lint
} // namespace
