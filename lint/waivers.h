// Waivers in the source: comments that turn rules off and on again around
// the ports that a designer leaves unconnected on purpose, in Verilator's
// form, which teams already have in their sources, and in this project's:
//
//   /* verilator lint_off UNUSEDSIGNAL */  ...  /* verilator lint_on UNUSEDSIGNAL */
//   // qlx_unconnected_ports lint_off unread-input
//
// Verilator's UNUSEDSIGNAL and UNUSED cover unread inputs and floating
// inouts, UNDRIVEN undriven outputs, each with its flattened kind; this
// project's rule names cover their own rule. `lint_save` and `lint_restore`
// keep and bring back what is off. A rule that a comment turns off stays off
// to the end of its file, or to the comment that turns it on again. A
// finding is waived when its rule is off where its port is declared.
#pragma once

#include "lint/findings.h"
#include "lint/source_files.h"

#include <dirent.h>
#include <map>
#include <optional>
#include <unordered_set>

namespace {
namespace lint {

namespace waiver_detail {

// A waiver comment, at the line and column where it starts.
struct Directive {
	enum Kind { OFF, ON, SAVE, RESTORE } kind;
	RuleSet rules;
};

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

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
		directive = {words[1] == "lint_save" ? Directive::SAVE : Directive::RESTORE, 0};
		return true;
	}
	if ((words[1] != "lint_off" && words[1] != "lint_on") || words.size() < 3)
		return false;
	const RuleSet rules = rules_of_name(words[2]);
	if (rules == 0)
		return false;
	directive = {words[1] == "lint_off" ? Directive::OFF : Directive::ON, rules};
	return true;
}

// The waiver comments of a Verilog text, by where they start (line, column,
// both from 1). Strings are skipped, so that "//" in one starts no comment.
inline std::map<std::pair<int64_t, int64_t>, Directive> directives_of(const std::string &text)
{
	std::map<std::pair<int64_t, int64_t>, Directive> directives;
	int64_t line = 1, line_start = 0;
	for (size_t at = 0; at < text.size();) {
		const char c = text[at];
		if (c == '\n') {
			line++;
			line_start = ++at;
		} else if (c == '"') {
			for (at++; at < text.size() && text[at] != '"' && text[at] != '\n'; at++)
				if (text[at] == '\\')
					at++;
			at++;
		} else if (c == '/' && at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '*')) {
			const std::pair<int64_t, int64_t> where{line, int64_t(at) - line_start + 1};
			const bool block = text[at + 1] == '*';
			size_t end = text.find(block ? "*/" : "\n", at + 2);
			if (end == std::string::npos)
				end = text.size();
			Directive directive;
			if (directive_of(std::string_view(text).substr(at + 2, end - at - 2), directive))
				directives.emplace(where, directive);
			if (!block) {
				at = end;
				continue;
			}
			for (size_t i = at; i < end; i++)
				if (text[i] == '\n') {
					line++;
					line_start = i + 1;
				}
			at = std::min(end + 2, text.size());
		} else {
			at++;
		}
	}
	return directives;
}

} // namespace waiver_detail

// The waivers of the source files that findings name, each file read once,
// when a finding first names it. A file that cannot be read waives nothing.
struct SourceWaivers {
	// Whether the rule of `finding` is off where its port is declared, in
	// the file numbered `file` (SourceFiles).
	bool waives(const Finding &finding, size_t file)
	{
		const SourceRange &location = finding.location();
		if (location.file.empty() || location.line <= 0)
			return false;
		std::optional<Directives> &known = by_file[file];
		if (!known)
			known = waiver_detail::directives_of(text_of(location.file));
		const Directives &directives = *known;
		if (directives.empty())
			return false;
		RuleSet off = 0;
		std::vector<RuleSet> saved;
		for (const auto &[where, directive] : directives) {
			if (where >= std::pair<int64_t, int64_t>{location.line, location.column})
				break;
			switch (directive.kind) {
			case waiver_detail::Directive::OFF:
				off |= directive.rules;
				break;
			case waiver_detail::Directive::ON:
				off &= RuleSet(~directive.rules);
				break;
			case waiver_detail::Directive::SAVE:
				saved.push_back(off);
				break;
			case waiver_detail::Directive::RESTORE:
				if (!saved.empty()) {
					off = saved.back();
					saved.pop_back();
				}
				break;
			}
		}
		return (off & rule_bit(finding.rule)) != 0;
	}

private:
	using Directives = std::map<std::pair<int64_t, int64_t>, waiver_detail::Directive>;
	ByFile<std::optional<Directives>> by_file;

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
	// read.
	std::string text_of(const std::string &path)
	{
		std::string text;
		if (!may_exist(path) || !read_file(path, text).empty())
			return {};
		return text;
	}
};

} // namespace lint
} // namespace
