// The baseline: the findings that a team accepts, one a line, by key (rule,
// module, port and bits, never a line number), in a file that it may edit by
// hand as a waiver list:
//
//   # comment
//   RULE MODULE PORT BITS [REASON]
//
// BITS is "all" or the HDL indices as ranges, most significant first
// ("[7:4,1]"). A name that holds a blank, a quote, a backslash, a "#" or a
// control character, or is empty, stands in double quotes, with \" for a
// quote, two backslashes for one, and \xHH for a control character. The
// reason is the rest of the line.
#pragma once

#include "lint/findings.h"

#include <charconv>

namespace {
namespace lint {

struct BaselineEntry {
	std::string key;       // finding_key, as the line writes it
	std::string match_key; // the same with its bits in the one form that findings are matched by
	Rule rule;
	std::string reason;
	std::vector<std::string> comments; // the comment lines just above it
	int line = 0;
	bool matched = false; // a finding of the run has the key
	// Where MODULE is an instance path ("top.u1", "top.u_icache*": it holds
	// a "." or the globs "*" and "?"), the pattern, and the key with MODULE
	// left out (MatchKeys).
	std::string instance_pattern;
	std::string instance_match_key;
};

// Whether `path` matches `pattern`, where "*" stands for any run of
// characters and "?" for any one (brackets stand for themselves: instance
// paths hold them, "top.g[0].u1").
inline bool matches_instance(std::string_view pattern, std::string_view path)
{
	size_t p = 0, s = 0, star = std::string_view::npos, resume = 0;
	while (s < path.size()) {
		if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == path[s])) {
			p++;
			s++;
		} else if (p < pattern.size() && pattern[p] == '*') {
			star = p++;
			resume = s;
		} else if (star != std::string_view::npos) {
			p = star + 1;
			s = ++resume;
		} else {
			return false;
		}
	}
	while (p < pattern.size() && pattern[p] == '*')
		p++;
	return p == pattern.size();
}

struct Baseline {
	std::vector<BaselineEntry> entries;
	std::vector<std::string> trailing_comments; // after the last entry
};

namespace baseline_detail {

// The next field of `line` from `at`, quoted or not; false at the end of the
// line. A quote that is not closed is an InputError.
inline bool next_field(std::string_view line, size_t &at, std::string &field)
{
	auto blank = [](char c) { return c == ' ' || c == '\t'; };
	while (at < line.size() && blank(line[at]))
		at++;
	if (at == line.size())
		return false;
	field.clear();
	if (line[at] != '"') {
		size_t end = at;
		while (end < line.size() && !blank(line[end]))
			end++;
		field = line.substr(at, end - at);
		at = end;
		return true;
	}
	for (at++; at < line.size(); at++) {
		if (line[at] == '"') {
			at++;
			return true;
		}
		// \xHH, a control character (see append_quoted_if_needed)
		if (line.compare(at, 2, "\\x") == 0 && at + 3 < line.size() && isxdigit((unsigned char)line[at + 2]) &&
		    isxdigit((unsigned char)line[at + 3])) {
			field += char(std::stoi(std::string(line.substr(at + 2, 2)), nullptr, 16));
			at += 3;
			continue;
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

// Calls `visit(first, last)` for each range of BITS ("[7:4,1]"), as
// is_bits accepts them; returns false where a number does not fit an
// int64_t.
template <typename Visit> bool for_each_range(std::string_view bits, Visit &&visit)
{
	const char *at = bits.data() + 1, *end = bits.data() + bits.size() - 1;
	while (at < end) {
		int64_t first, last;
		auto parsed = std::from_chars(at, end, first);
		if (parsed.ec != std::errc())
			return false;
		last = first;
		at = parsed.ptr;
		if (at < end && *at == ':') {
			parsed = std::from_chars(at + 1, end, last);
			if (parsed.ec != std::errc())
				return false;
			at = parsed.ptr;
		}
		visit(first, last);
		if (at < end && *at == ',')
			at++;
	}
	return true;
}

// Whether the ranges of BITS span fewer bits than a wire of Yosys's can
// have (and each number fits an int64_t).
inline bool bits_fit_a_port(const std::string &text)
{
	if (text == "all")
		return true;
	bool fit = true;
	const bool parsed = for_each_range(text, [&](int64_t first, int64_t last) {
		const uint64_t span = first > last ? uint64_t(first) - uint64_t(last) : uint64_t(last) - uint64_t(first);
		fit = fit && span < uint64_t(INT32_MAX);
	});
	return parsed && fit;
}

} // namespace baseline_detail

// Bits in the one form by which entries and findings are matched, whatever
// order or grouping a line writes them in ("[2:3]", "[3,2]" and "[3:2]" are
// the same bits): "all", or the runs of indices, lowest first ("2:3,7").
// `runs` are (first, last) ranges, lowest first and apart, not touching.
inline void append_canonical_runs(const std::vector<std::pair<int64_t, int64_t>> &runs, std::string &text)
{
	char number[24];
	auto append_number = [&](int64_t value) {
		text.append(number, size_t(std::to_chars(number, number + sizeof number, value).ptr - number));
	};
	for (size_t i = 0; i < runs.size(); i++) {
		if (i != 0)
			text += ',';
		append_number(runs[i].first);
		if (runs[i].second != runs[i].first) {
			text += ':';
			append_number(runs[i].second);
		}
	}
}

// Adds the range [first, last] to `runs` kept as append_canonical_runs takes
// them, where it comes after them (as the indices of a finding do).
inline void add_to_runs(int64_t first, int64_t last, std::vector<std::pair<int64_t, int64_t>> &runs)
{
	if (!runs.empty() && runs.back().second != INT64_MAX && first <= runs.back().second + 1)
		runs.back().second = std::max(runs.back().second, last);
	else
		runs.push_back({first, last});
}

// The canonical form of BITS as a baseline line writes them (checked by
// is_bits and bits_fit_a_port): its ranges merged, never spelled out bit by
// bit, so that a wide range costs no more than a narrow one. Made in room
// that the next line's take again.
struct CanonicalBits {
	const std::string &of(const std::string &bits)
	{
		if (bits == "all")
			return bits;
		ranges.clear();
		baseline_detail::for_each_range(bits, [&](int64_t first, int64_t last) {
			ranges.push_back({std::min(first, last), std::max(first, last)});
		});
		std::sort(ranges.begin(), ranges.end());
		runs.clear();
		for (const auto &[first, last] : ranges)
			add_to_runs(first, last, runs);
		text.clear();
		append_canonical_runs(runs, text);
		return text;
	}

private:
	std::vector<std::pair<int64_t, int64_t>> ranges, runs;
	std::string text;
};

// The keys that a finding is matched by, in room that the next finding's
// take again: its bits in the canonical form and, for a whole port, "all"
// and its declared range too; each by the module's name in keys and, where
// that is not its identifier (a parameter set, "$paramod\\fifo\\DEPTH=8"),
// by its identifier too, as earlier baselines named it.
struct MatchKeys {
	std::string keys[4];
	size_t count = 0;

	const std::string *begin() const { return keys; }
	const std::string *end() const { return keys + count; }

	// The finding's keys; with `module_left_out`, those that entries for
	// instance paths match by (instance_match_key).
	void of(const Finding &finding, bool module_left_out = false)
	{
		const PortBits &bits = finding.bits;
		forms[0].clear();
		forms[1].clear();
		size_t form_count = 1;
		if (bits.whole) {
			forms[0] = "all";
			runs.clear();
			runs.push_back({bits.start_offset, bits.end_offset});
			append_canonical_runs(runs, forms[1]);
			form_count = 2;
		} else {
			runs.clear();
			if (bits.upto)
				for (auto bit = bits.bits.begin(); bit != bits.bits.end(); ++bit)
					add_to_runs(*bit, *bit, runs);
			else
				for (auto bit = bits.bits.rbegin(); bit != bits.bits.rend(); ++bit)
					add_to_runs(*bit, *bit, runs);
			append_canonical_runs(runs, forms[0]);
		}
		static const std::string no_module;
		const std::string &identifier = module_left_out ? no_module : finding.module->full_name;
		const std::string &name = module_left_out ? no_module : *finding.key_module;
		const std::string *modules[] = {&name, &identifier};
		count = 0;
		for (size_t module = 0; module < (name == identifier ? 1 : 2); module++)
			for (size_t form = 0; form < form_count; form++) {
				std::string &key = keys[count++];
				key.clear();
				append_finding_key(finding.rule, *modules[module], finding.port->name, forms[form], key);
			}
	}

private:
	std::string forms[2];
	std::vector<std::pair<int64_t, int64_t>> runs;
};

// The lines that begin every baseline that the program writes.
inline const char *const baseline_header = "# Accepted findings of qlx_unconnected_ports, one a line:\n"
                                           "#   RULE MODULE PORT BITS [REASON]\n"
                                           "# MODULE is the module's identifier; BITS is \"all\" or the HDL indices as ranges.\n";

// Reads the baseline at `path`. A line that does not parse is an InputError
// that names it. Comment lines (and blank ones between them) go with the
// entry below them; those of the header that the program writes are left
// out.
inline Baseline read_baseline(const std::string &path)
{
	using namespace baseline_detail;
	// (A baseline is a line a finding: a million findings are well below
	// this; /dev/zero, or a pipe without end, is not read without end.)
	constexpr size_t max_baseline_size = size_t(1) << 30;
	std::string text;
	const std::string reason = read_file(path, text, max_baseline_size, true);
	if (!reason.empty())
		throw InputError("cannot be read: " + reason);
	if (text.size() > max_baseline_size)
		throw InputError("holds more than 1 GiB, more than any baseline");
	Baseline baseline;
	size_t lines = 1;
	for (const char *at = text.data(), *end = at + text.size();
	     (at = static_cast<const char *>(memchr(at, '\n', size_t(end - at)))) != nullptr; at++)
		lines++;
	baseline.entries.reserve(lines);
	std::vector<std::string> comments;
	const std::string_view header_lines = baseline_header;
	std::string fields[4];
	CanonicalBits canonical_bits;
	std::string_view rest = text;
	for (int number = 1; !rest.empty(); number++) {
		const size_t newline = rest.find('\n');
		std::string_view line = rest.substr(0, newline);
		rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
		if (!line.empty() && line.back() == '\r')
			line.remove_suffix(1);
		// A BOM that an editor put before the first line.
		if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
			line.remove_prefix(3);
		const size_t first = line.find_first_not_of(" \t");
		if (first == std::string_view::npos || line[first] == '#') {
			if (first == std::string_view::npos ? !comments.empty()
			                                    : header_lines.find(std::string(line) + "\n") == std::string_view::npos)
				comments.emplace_back(line);
			continue;
		}
		try {
			size_t at = 0;
			for (std::string &field : fields)
				if (!next_field(line, at, field))
					throw InputError("has fewer than the four fields RULE MODULE PORT BITS");
			Rule rule;
			if (!rule_of_id(fields[0], rule))
				throw InputError("names no rule: `" + fields[0] + "'");
			if (!is_bits(fields[3]))
				throw InputError("has `" + fields[3] + "' for its bits, which are \"all\" or ranges such as [7:4,1]");
			if (!bits_fit_a_port(fields[3]))
				throw InputError("has `" + fields[3] + "' for its bits, more than a port of Yosys's has");
			const size_t reason = line.find_first_not_of(" \t", at);
			while (!comments.empty() && comments.back().find_first_not_of(" \t") == std::string::npos)
				comments.pop_back();
			const std::string &bits = canonical_bits.of(fields[3]);
			BaselineEntry &entry = baseline.entries.emplace_back();
			entry.key = finding_key(rule, fields[1], fields[2], fields[3]);
			entry.match_key = finding_key(rule, fields[1], fields[2], bits);
			entry.rule = rule;
			if (reason != std::string_view::npos)
				entry.reason = line.substr(reason);
			entry.comments = std::move(comments);
			entry.line = number;
			if (fields[1].find_first_of(".*?") != std::string::npos) {
				entry.instance_pattern = fields[1];
				entry.instance_match_key = finding_key(rule, "", fields[2], bits);
			}
			comments.clear();
		} catch (const InputError &error) {
			throw InputError("line " + std::to_string(number) + " " + error.what());
		}
	}
	while (!comments.empty() && comments.back().find_first_not_of(" \t") == std::string::npos)
		comments.pop_back();
	baseline.trailing_comments = std::move(comments);
	return baseline;
}

// A line of a baseline being written: an entry's key, its reason and the
// comment lines above it.
struct BaselineLine {
	std::string key;
	std::string reason;
	std::vector<std::string> comments;
};

// The baseline of `lines`, sorted by key (each once), each with its comments
// and its reason, then `trailing_comments`.
inline std::string baseline_text(std::vector<BaselineLine> lines, const std::vector<std::string> &trailing_comments)
{
	std::stable_sort(lines.begin(), lines.end(), [](const BaselineLine &a, const BaselineLine &b) { return a.key < b.key; });
	std::string text = baseline_header;
	for (size_t i = 0; i < lines.size(); i++) {
		if (i != 0 && lines[i].key == lines[i - 1].key)
			continue;
		for (const std::string &comment : lines[i].comments)
			text += comment + "\n";
		text += lines[i].key;
		if (!lines[i].reason.empty())
			text += " " + lines[i].reason;
		text += "\n";
	}
	for (const std::string &comment : trailing_comments)
		text += comment + "\n";
	return text;
}

} // namespace lint
} // namespace
