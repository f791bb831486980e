// The baseline: the findings that a team accepts, one a line, by key (rule,
// module, port and bits, never a line number), in a file that it may edit by
// hand as a waiver list:
//
//   # comment
//   RULE MODULE PORT BITS [REASON]
//
// BITS is "all" or the HDL indices as ranges, most significant first
// ("[7:4,1]"). A name that holds a blank, a quote, a backslash or a "#", or
// is empty, stands in double quotes, with \" and \\ for those two. The
// reason is the rest of the line.
#pragma once

#include "lint/findings.h"

#include <fstream>

namespace {
namespace lint {

struct BaselineEntry {
	std::string key; // finding_key
	std::string reason;
	int line = 0;
	bool matched = false; // a finding of the run has the key
};

namespace baseline_detail {

// The next field of `line` from `at`, quoted or not; false at the end of the
// line. A quote that is not closed is an InputError.
inline bool next_field(const std::string &line, size_t &at, std::string &field)
{
	at = line.find_first_not_of(" \t", at);
	if (at == std::string::npos)
		return false;
	field.clear();
	if (line[at] != '"') {
		const size_t end = std::min(line.find_first_of(" \t", at), line.size());
		field = line.substr(at, end - at);
		at = end;
		return true;
	}
	for (at++; at < line.size(); at++) {
		if (line[at] == '"') {
			at++;
			return true;
		}
		if (line[at] == '\\' && at + 1 < line.size())
			at++;
		field += line[at];
	}
	throw InputError("a quote is not closed");
}

// Whether `text` is BITS as a finding's key holds them: "all", or "[" ranges
// "]", each range a number or two joined by ":", the ranges joined by ",".
inline bool is_bits(const std::string &text)
{
	if (text == "all")
		return true;
	if (text.size() < 3 || text.front() != '[' || text.back() != ']')
		return false;
	bool in_number = false; // within a number's digits
	int numbers_in_range = 0;
	for (size_t i = 1; i + 1 < text.size(); i++) {
		const char c = text[i];
		if (c >= '0' && c <= '9') {
			if (!in_number)
				numbers_in_range++;
			in_number = true;
		} else if (c == '-' && !in_number && text[i + 1] >= '0' && text[i + 1] <= '9') {
			// a sign
		} else if ((c == ':' && numbers_in_range == 1) || c == ',') {
			if (!in_number)
				return false;
			in_number = false;
			if (c == ',')
				numbers_in_range = 0;
		} else {
			return false;
		}
	}
	return in_number;
}

} // namespace baseline_detail

// Reads the baseline at `path`. A line that does not parse is an InputError
// that names it.
inline std::vector<BaselineEntry> read_baseline(const std::string &path)
{
	using namespace baseline_detail;
	std::ifstream file(path);
	if (!file)
		throw InputError(std::string("cannot be read: ") + strerror(errno));
	std::vector<BaselineEntry> entries;
	std::string line;
	for (int number = 1; std::getline(file, line); number++) {
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		const size_t first = line.find_first_not_of(" \t");
		if (first == std::string::npos || line[first] == '#')
			continue;
		try {
			std::string fields[4];
			size_t at = 0;
			for (std::string &field : fields)
				if (!next_field(line, at, field))
					throw InputError("has fewer than the four fields RULE MODULE PORT BITS");
			Rule rule;
			if (!rule_of_id(fields[0], rule))
				throw InputError("names no rule: `" + fields[0] + "'");
			if (!is_bits(fields[3]))
				throw InputError("has `" + fields[3] + "' for its bits, which are \"all\" or ranges such as [7:4,1]");
			const size_t reason = line.find_first_not_of(" \t", at);
			entries.push_back({finding_key(rule, fields[1], fields[2], fields[3]),
			                   reason == std::string::npos ? std::string() : line.substr(reason), number, false});
		} catch (const InputError &error) {
			throw InputError("line " + std::to_string(number) + " " + error.what());
		}
	}
	if (file.bad())
		throw InputError(std::string("cannot be read: ") + strerror(errno));
	return entries;
}

// The baseline of the findings of `keys`, sorted, each with its reason
// where `reasons` has one.
inline std::string baseline_text(std::vector<std::string> keys, const std::unordered_map<std::string, std::string> &reasons)
{
	std::sort(keys.begin(), keys.end());
	keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
	std::string text = "# Accepted findings of qlx_unconnected_ports, one a line:\n"
	                   "#   RULE MODULE PORT BITS [REASON]\n"
	                   "# MODULE is the module's identifier; BITS is \"all\" or the HDL indices as ranges.\n";
	for (const std::string &key : keys) {
		text += key;
		auto reason = reasons.find(key);
		if (reason != reasons.end() && !reason->second.empty())
			text += " " + reason->second;
		text += "\n";
	}
	return text;
}

} // namespace lint
} // namespace
