// Waivers in the source: comments that turn rules off and on again around
// the ports that a designer leaves unconnected on purpose, in Verilator's
// form, which teams already have in their sources, and in this project's:
//
//   /* verilator lint_off UNUSEDSIGNAL */  ...  /* verilator lint_on UNUSEDSIGNAL */
//   // qlx_unconnected_ports lint_off unread-input
//
// A rule's own name covers that rule, and a name of Verilator's the rules
// that the rule table gives it to (lint/rules.h). `lint_save` and
// `lint_restore` keep and bring back what is off. A rule that a comment
// turns off stays off to the end of its file, or to the comment that turns
// it on again. A finding is waived when its rule is off where its port is
// declared.
//
// A comment counts only where the preprocessor keeps the text: the reader
// follows `ifdef, `ifndef, `elsif, `else and `endif with the run's macros
// (-D, and those that the front end defines) and the `define and `undef
// above in the same file. It follows no `include, and knows nothing of the
// macros that other files define.
#pragma once

#include "lint/findings.h"
#include "lint/source_files.h"

#include <algorithm>
#include <array>
#include <dirent.h>
#include <optional>
#include <unordered_set>

namespace {
namespace lint {

namespace waiver_detail {

constexpr size_t rule_count = std::size(rule_table);

// A waiver comment.
struct Directive {
	enum Kind { OFF, ON, SAVE, RESTORE } kind;
	RuleSet rules;
	std::string words; // as written, "verilator lint_off UNUSED", for notes
};

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

inline bool is_identifier_start(char c) { return isalpha((unsigned char)c) || c == '_'; }

inline bool is_identifier_char(char c) { return isalnum((unsigned char)c) || c == '_' || c == '$'; }

// The directive of a comment's text, if it is one.
inline bool directive_of(std::string_view text, Directive &directive)
{
	std::vector<std::string_view> words;
	for (size_t at = 0; at < text.size() && words.size() < 3;) {
		while (at < text.size() && is_blank(text[at]))
			at++;
		const size_t start = at;
		while (at < text.size() && !is_blank(text[at]))
			at++;
		if (at > start)
			words.push_back(text.substr(start, at - start));
	}
	if (words.size() < 2 || (words[0] != "verilator" && words[0] != "qlx_unconnected_ports"))
		return false;
	if (words[1] == "lint_save" || words[1] == "lint_restore") {
		directive = {words[1] == "lint_save" ? Directive::SAVE : Directive::RESTORE, 0, ""};
		return true;
	}
	if ((words[1] != "lint_off" && words[1] != "lint_on") || words.size() < 3)
		return false;
	const RuleSet rules = rules_of_name(words[2]);
	if (rules == 0)
		return false;
	directive = {words[1] == "lint_off" ? Directive::OFF : Directive::ON, rules,
	             std::string(words[0]) + " " + std::string(words[1]) + " " + std::string(words[2])};
	return true;
}

// A waiver comment that the text keeps, where it starts (line and column,
// both from 1).
struct Taken {
	Directive directive;
	int64_t line, column;
	bool above_code; // only comments, blanks and compiler directives above it
};

// The waiver comments of a Verilog text that the preprocessor keeps, in
// their order, where the macros `defined` are defined as the text begins.
// Comments, strings and escaped names are told apart as the front ends tell
// them, so that "//" in a string starts no comment, a `ifdef in a comment
// is none, and a quote in an escaped name (\a"b, which ends at a blank)
// starts no string.
inline std::vector<Taken> directives_of(const std::string &text, std::unordered_set<std::string> defined)
{
	std::vector<Taken> taken;
	int64_t line = 1;
	size_t line_start = 0;
	// The conditionals that the text at hand lies in, innermost last:
	// whether the text around the conditional is kept, the text of the
	// branch at hand, and the text of one of its branches so far.
	struct Conditional {
		bool outer, now, done;
	};
	std::vector<Conditional> open;
	auto kept = [&] { return open.empty() || open.back().now; };
	bool code_seen = false;      // kept text that is neither comment nor compiler directive, so far
	bool directive_line = false; // the line at hand begins with a compiler directive
	bool macro_text = false;     // in the text of a `define, to the end of its last line
	auto code_here = [&] {
		if (!directive_line && !macro_text && kept())
			code_seen = true;
	};
	// The length of the line break at `at` ("\n" or "\r\n"), 0 for none.
	auto line_break_at = [&](size_t at) -> size_t {
		if (at < text.size() && text[at] == '\n')
			return 1;
		return at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n' ? 2 : 0;
	};
	// Counts the line that the line break ending at `end` ends.
	auto next_line = [&](size_t end) {
		line++;
		line_start = end;
	};
	// The macro name after a directive's name, which `at` moves past; empty
	// where there is none.
	auto macro_name = [&](size_t &at) {
		while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
			at++;
		const size_t start = at;
		if (at < text.size() && is_identifier_start(text[at]))
			while (at < text.size() && is_identifier_char(text[at]))
				at++;
		return std::string(text, start, at - start);
	};
	for (size_t at = 0; at < text.size();) {
		const char c = text[at];
		if (c == '\n') {
			next_line(++at);
			directive_line = macro_text = false;
		} else if (is_blank(c)) {
			at++;
		} else if (c == '/' && at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '*')) {
			const int64_t comment_line = line, column = int64_t(at - line_start) + 1;
			const bool block = text[at + 1] == '*';
			size_t end = text.find(block ? "*/" : "\n", at + 2);
			if (end == std::string::npos)
				end = text.size();
			// (a comment in a macro's text belongs where the macro is used)
			Directive directive;
			if (kept() && !macro_text && directive_of(std::string_view(text).substr(at + 2, end - at - 2), directive))
				taken.push_back({std::move(directive), comment_line, column, !code_seen});
			if (!block) {
				at = end;
				continue;
			}
			for (size_t i = at; i < end; i++)
				if (text[i] == '\n')
					next_line(i + 1);
			at = std::min(end + 2, text.size());
		} else if (c == '"') {
			// A string ends at its quote, or unclosed at its line's end,
			// which the loop counts; a backslash escapes the character after
			// it, a line break too.
			code_here();
			for (at++; at < text.size() && text[at] != '"' && text[at] != '\n'; at++) {
				if (text[at] != '\\')
					continue;
				if (const size_t length = line_break_at(at + 1)) {
					at += length;
					next_line(at + 1);
				} else {
					at++;
				}
			}
			if (at < text.size() && text[at] == '"')
				at++;
		} else if (c == '\\') {
			// A macro's text goes on past a line break after a backslash;
			// anywhere else a backslash begins an escaped name, which ends
			// at a blank.
			if (const size_t length = macro_text ? line_break_at(at + 1) : 0) {
				at += 1 + length;
				next_line(at);
				continue;
			}
			code_here();
			while (at < text.size() && !is_blank(text[at]))
				at++;
		} else if (c == '`') {
			// `", `` and `\`" stand in a macro's text: no string, no name.
			if (at + 1 < text.size() && (text[at + 1] == '"' || text[at + 1] == '`' || text[at + 1] == '\\')) {
				at += 2;
				continue;
			}
			if (text.find_first_not_of(" \t\r\v\f", line_start) == at)
				directive_line = true;
			size_t end = at + 1;
			while (end < text.size() && is_identifier_char(text[end]))
				end++;
			const std::string_view word = std::string_view(text).substr(at + 1, end - at - 1);
			at = end;
			// (a macro's text is not run where the macro is defined)
			if (macro_text)
				continue;
			if (word == "ifdef" || word == "ifndef") {
				const bool outer = kept();
				const bool holds = (defined.count(macro_name(at)) != 0) == (word == "ifdef");
				open.push_back({outer, outer && holds, holds});
			} else if (word == "elsif" && !open.empty()) {
				const bool holds = defined.count(macro_name(at)) != 0;
				Conditional &conditional = open.back();
				conditional.now = conditional.outer && !conditional.done && holds;
				conditional.done = conditional.done || holds;
			} else if (word == "else" && !open.empty()) {
				Conditional &conditional = open.back();
				conditional.now = conditional.outer && !conditional.done;
				conditional.done = true;
			} else if (word == "endif" && !open.empty()) {
				open.pop_back();
			} else if (word == "define") {
				const std::string name = macro_name(at);
				if (kept() && !name.empty())
					defined.insert(name);
				macro_text = true;
			} else if (word == "undef") {
				const std::string name = macro_name(at);
				if (kept())
					defined.erase(name);
			} else if (word == "undefineall") {
				if (kept())
					defined.clear();
			} else {
				// a macro, or a directive such as `timescale
				code_here();
			}
		} else {
			code_here();
			at++;
		}
	}
	return taken;
}

} // namespace waiver_detail

// A note on a lint_off of the source: one that waives no finding, or one
// that is never turned back on.
struct WaiverNote {
	std::string file;
	int64_t line, column;
	std::string words; // the comment's, "verilator lint_off UNUSED"
	bool waives_nothing;
};

// The waivers of the source files that findings name, each file read once,
// when a finding first names it. A file that cannot be read waives nothing.
struct SourceWaivers {
	// `defined`: the names of the macros that the run defines.
	explicit SourceWaivers(std::unordered_set<std::string> defined) : defined(std::move(defined)) {}

	// Whether the rule of `finding` is off where its port is declared, in
	// the file numbered `file` (SourceFiles).
	bool waives(const Finding &finding, size_t file)
	{
		const SourceRange &location = finding.location();
		if (location.file.empty() || location.line <= 0)
			return false;
		std::optional<FileWaivers> &known = by_file[file];
		if (!known)
			known = read_waivers(location.file);
		FileWaivers &waivers = *known;
		// The last comment above the port.
		const auto after = std::lower_bound(waivers.places.begin(), waivers.places.end(),
		                                    std::pair<int64_t, int64_t>{location.line, location.column});
		if (after == waivers.places.begin())
			return false;
		const int32_t off = waivers.holders[after - waivers.places.begin() - 1][size_t(finding.rule)];
		if (off < 0)
			return false;
		waivers.offs[off].used = true;
		return true;
	}

	// The notes on the lint_off comments of the files read, file by file in
	// the order that findings first named them: a comment that waives no
	// finding of the run, or that leaves a rule off to the end of its file
	// (lint_on or lint_restore never turn it on again) with code above it:
	// one above any code waives the whole file on purpose. A comment is
	// judged only where no rule of it is turned off (`rules_off`), and one
	// of them is of a kind that the run's reports give (`reported`).
	std::vector<WaiverNote> notes(RuleSet rules_off, RuleSet reported) const
	{
		std::vector<WaiverNote> notes;
		for (const std::optional<FileWaivers> &waivers : by_file.values) {
			if (!waivers)
				continue;
			for (const Off &off : waivers->offs) {
				if ((off.rules & rules_off) != 0 || (off.rules & reported) == 0)
					continue;
				if (!off.used || (off.left_off && !off.above_code))
					notes.push_back({waivers->path, off.line, off.column, off.words, !off.used});
			}
		}
		return notes;
	}

private:
	// A lint_off comment, and what the run found of it.
	struct Off {
		int64_t line, column;
		std::string words;
		RuleSet rules;
		bool above_code;
		bool used = false;     // a finding is waived by it
		bool left_off = false; // it holds a rule off at the end of its file
	};
	struct FileWaivers {
		std::string path;
		// Where each comment starts, in their order, and after each, which
		// lint_off holds each rule off (an index into `offs`, -1 for none).
		std::vector<std::pair<int64_t, int64_t>> places;
		std::vector<std::array<int32_t, waiver_detail::rule_count>> holders;
		std::vector<Off> offs;
	};
	std::unordered_set<std::string> defined;
	ByFile<std::optional<FileWaivers>> by_file;

	FileWaivers read_waivers(const std::string &path)
	{
		using waiver_detail::Directive;
		FileWaivers waivers;
		waivers.path = path;
		std::array<int32_t, waiver_detail::rule_count> holder;
		holder.fill(-1);
		std::vector<std::array<int32_t, waiver_detail::rule_count>> saved;
		for (waiver_detail::Taken &taken : waiver_detail::directives_of(text_of(path), defined)) {
			const Directive &directive = taken.directive;
			switch (directive.kind) {
			case Directive::OFF:
				for (const RuleFacts &facts : rule_table)
					if (directive.rules & rule_bit(facts.rule))
						holder[size_t(facts.rule)] = int32_t(waivers.offs.size());
				waivers.offs.push_back({taken.line, taken.column, std::move(taken.directive.words), directive.rules,
				                        taken.above_code});
				break;
			case Directive::ON:
				for (const RuleFacts &facts : rule_table)
					if (directive.rules & rule_bit(facts.rule))
						holder[size_t(facts.rule)] = -1;
				break;
			case Directive::SAVE:
				saved.push_back(holder);
				break;
			case Directive::RESTORE:
				if (!saved.empty()) {
					holder = saved.back();
					saved.pop_back();
				}
				break;
			}
			waivers.places.push_back({taken.line, taken.column});
			waivers.holders.push_back(holder);
		}
		for (int32_t off : holder)
			if (off >= 0)
				waivers.offs[off].left_off = true;
		return waivers;
	}

	// The names in each folder that findings name files in, read once: a
	// report may name thousands of files, most of which a run of elsewhere
	// cannot see, and one look at their folder costs less than trying each.
	std::unordered_map<std::string, std::unordered_set<std::string>> names_in_folder;

	bool may_exist(const std::string &path)
	{
		const size_t slash = path.rfind('/');
		const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
		auto found = names_in_folder.find(folder);
		if (found == names_in_folder.end()) {
			found = names_in_folder.emplace(folder, std::unordered_set<std::string>()).first;
			if (DIR *listing = opendir(folder.c_str())) {
				while (const dirent *entry = readdir(listing))
					found->second.insert(entry->d_name);
				closedir(listing);
			}
		}
		return found->second.count(slash == std::string::npos ? path : path.substr(slash + 1)) != 0;
	}

	// The text of the source file at `path`, or nothing where it cannot be
	// read: where it is not a regular file (a FIFO, which would be waited
	// on; a device, which would be read without end), or holds more than
	// any source does.
	std::string text_of(const std::string &path)
	{
		constexpr size_t max_source_size = size_t(1) << 30;
		std::string text;
		if (!may_exist(path) || !read_file(path, text, max_source_size).empty() || text.size() > max_source_size)
			return {};
		return text;
	}
};

} // namespace lint
} // namespace
