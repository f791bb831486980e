// The Yosys versions that the plug-in's test suite has passed on. The
// analysis works out for itself what proc and flatten would make of a
// design, so a Yosys whose passes have changed may make something else.

#ifndef QLX_HOST_VERSION_H
#define QLX_HOST_VERSION_H

#include <string>
#include <string_view>

namespace QlxHostVersion {

// Add a version here once the whole suite has passed on it.
inline constexpr std::string_view tested_versions[] = {"0.66"};

inline std::string tested_versions_text()
{
	std::string text;
	for (std::string_view version : tested_versions)
		text.append(text.empty() ? "" : ", ").append(version);
	return text;
}

// The major and minor version ("0.66") of a Yosys version text as
// yosys_version_str has it ("Yosys 0.66 (git sha1 86f2dde)", "Yosys
// 0.66+12 (...)"), or the empty text where it has none.
inline std::string minor_version_of(std::string_view version_text)
{
	constexpr std::string_view prefix = "Yosys ";
	if (version_text.substr(0, prefix.size()) != prefix)
		return "";
	version_text.remove_prefix(prefix.size());
	auto digits = [&](size_t from) {
		size_t end = from;
		while (end < version_text.size() && version_text[end] >= '0' && version_text[end] <= '9')
			end++;
		return end;
	};
	const size_t major_end = digits(0);
	if (major_end == 0 || major_end >= version_text.size() || version_text[major_end] != '.')
		return "";
	const size_t minor_end = digits(major_end + 1);
	if (minor_end == major_end + 1)
		return "";
	return std::string(version_text.substr(0, minor_end));
}

// Whether the suite has passed on the Yosys of this version text; a text
// that names no version counts as untested.
inline bool is_tested(std::string_view version_text)
{
	const std::string version = minor_version_of(version_text);
	for (std::string_view tested : tested_versions)
		if (version == tested)
			return true;
	return false;
}

} // namespace QlxHostVersion

#endif
