// The first command's options: what it lints (the design's files, as the
// design is built: defines, include folders, parameters of the top, file
// lists) and how (the views, the output folder, and the report program's
// options, which it passes on).
//
// The design options have the forms of Verilator and of other EDA tools:
//   -DNAME[=VALUE]  -IDIR  -I DIR  -GNAME=VALUE  -sv  -f FILE  -F FILE
//   +incdir+DIR[+DIR...]  +define+NAME[=VALUE][+NAME[=VALUE]...]
//   -top MODULE (--top-module MODULE, --top MODULE)
// A file list (-f or -F; both take paths relative to the list's own folder)
// holds design options and files, separated by blanks or line breaks, with
// "//" and "/* */" comments; a name in double quotes may hold blanks, and
// \" stands for a quote that stays (-DMEMFILE=\"init.hex\").
#pragma once

#include "lint/rule_names.h"
#include "utils/file_utils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace flow {

// A usage error: the text says what is wrong (and where, for a file list).
struct UsageError {
	std::string message;
};

struct Parameter {
	std::string name;
	std::string value; // a Verilog constant, as given: 8, 'h10, "text"
};

struct FlowOptions {
	std::string top;
	std::string output_dir = ".tovad/flawscout";
	bool flattened_only = false;
	bool table = false;
	bool yosys_warnings = false;
	bool print_flow = false;
	bool help = false;
	bool all_sv = false;                   // -sv: every file as SystemVerilog
	// The front end that reads the design: "slang" (yosys-slang's
	// read_slang) or "verilog" (Yosys's own read_verilog); by -frontend,
	// else slang where a file is SystemVerilog.
	std::string frontend;
	bool frontend_given = false;
	bool no_arguments = false;             // the command line is empty: the bundled example
	std::vector<std::string> lists;        // the file lists read (-f, -F), those that they name included
	std::vector<std::string> files;        // as Yosys reads them: relative to the current folder, or absolute
	std::vector<std::string> include_dirs; // likewise
	std::vector<std::string> defines;      // NAME or NAME=VALUE
	std::vector<Parameter> parameters;     // of the top, in the order given
	std::vector<std::string> lint_options; // for the report program, in the order given
};

inline bool is_systemverilog(const std::string &file)
{
	return file.size() >= 3 && file.compare(file.size() - 3, 3, ".sv") == 0;
}

// Whether slang's front end reads `path` as a pattern of file names: "*"
// and "?" anywhere, "..." at the start of a folder's name, "-" alone (the
// standard input).
inline bool is_slang_pattern(const std::string &path)
{
	if (path == "-" || path.find_first_of("*?") != std::string::npos)
		return true;
	for (size_t start = 0; start < path.size(); start = path.find('/', start) + 1) {
		if (path.compare(start, 3, "...") == 0)
			return true;
		if (path.find('/', start) == std::string::npos)
			break;
	}
	return false;
}

namespace options_detail {

// One argument and where it comes from: empty for the command line, else
// "LIST:LINE" of the file list that holds it.
struct Token {
	std::string text;
	std::string where;
};

// Where relative paths of a source of arguments are taken from: the
// current folder (empty) or a file list's folder, and the lists being read
// (to refuse one that includes itself).
struct Source {
	std::string folder;
	std::vector<std::string> lists;
};

[[noreturn]] inline void fail(const Token &token, const std::string &message)
{
	throw UsageError{token.where.empty() ? message : token.where + ": " + message};
}

inline bool is_identifier(const std::string &text)
{
	if (text.empty() || !(isalpha((unsigned char)text[0]) || text[0] == '_'))
		return false;
	for (char c : text)
		if (!(isalnum((unsigned char)c) || c == '_' || c == '$'))
			return false;
	return true;
}

// A control character (a NUL, a line break, a tab...) would end or split a
// line of Yosys's script, or the name that Yosys reads (a NUL ends it): no
// argument may hold one.
inline bool has_control_character(const std::string &text)
{
	for (unsigned char c : text)
		if (c < 0x20 || c == 0x7f)
			return true;
	return false;
}

// `text` as a message shows it: control characters as \xNN.
inline std::string shown(const std::string &text)
{
	std::string out;
	for (unsigned char c : text) {
		if (c < 0x20 || c == 0x7f) {
			char escape[5];
			snprintf(escape, sizeof escape, "\\x%02x", c);
			out += escape;
		} else {
			out += char(c);
		}
	}
	return out;
}

inline bool has_blank(const std::string &text)
{
	for (char c : text)
		if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
			return true;
	return false;
}

// What Yosys's script reads as one argument where it is not a file name: no
// blank, and no ";" at its end (which would end the command).
inline bool is_plain_argument(const std::string &text)
{
	return !text.empty() && !has_blank(text) && text.back() != ';' && text[0] != '#' && text[0] != '"';
}

// `path`, relative to the source's folder where it is relative.
inline std::string resolve(const Source &source, const std::string &path)
{
	if (source.folder.empty() || path.empty() || path[0] == '/')
		return path;
	return source.folder + "/" + path;
}

// The folder of the file `path`, as a prefix for the paths that it names:
// empty for a file in the current folder.
inline std::string folder_of(const std::string &path)
{
	const size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return "";
	if (slash == 0)
		return "/";
	return path.substr(0, slash);
}

// The arguments of a file list, with the line each starts on.
inline std::vector<Token> read_file_list(const std::string &path, const std::string &text)
{
	std::vector<Token> tokens;
	int line = 1;
	size_t at = 0;
	auto here = [&](int token_line) { return path + ":" + std::to_string(token_line); };
	while (at < text.size()) {
		const char c = text[at];
		if (c == '\n') {
			line++;
			at++;
		} else if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
			at++;
		} else if (text.compare(at, 2, "//") == 0) {
			at = text.find('\n', at);
			if (at == std::string::npos)
				at = text.size();
		} else if (text.compare(at, 2, "/*") == 0) {
			const int start = line;
			const size_t end = text.find("*/", at + 2);
			if (end == std::string::npos)
				throw UsageError{here(start) + ": a comment is not closed"};
			for (size_t i = at; i < end; i++)
				line += text[i] == '\n';
			at = end + 2;
		} else {
			Token token{"", here(line)};
			bool quoted = false;
			while (at < text.size()) {
				const char d = text[at];
				if (d == '"') {
					quoted = !quoted;
					at++;
				} else if (d == '\\' && at + 1 < text.size() && (text[at + 1] == '"' || text[at + 1] == '\\')) {
					token.text += text[at + 1];
					at += 2;
				} else if (quoted && d == '\n') {
					throw UsageError{token.where + ": a quote is not closed"};
				} else if (!quoted && (d == ' ' || d == '\t' || d == '\n' || d == '\r' || d == '\v' || d == '\f' ||
				                       text.compare(at, 2, "//") == 0 || text.compare(at, 2, "/*") == 0)) {
					break;
				} else {
					token.text += d;
					at++;
				}
			}
			if (quoted)
				throw UsageError{token.where + ": a quote is not closed"};
			tokens.push_back(std::move(token));
		}
	}
	return tokens;
}

struct Parser {
	FlowOptions &options;

	void add_define(const Token &token, const std::string &definition)
	{
		const std::string name = definition.substr(0, definition.find('='));
		if (!is_identifier(name))
			fail(token, "`" + token.text + "' defines no macro name: use -DNAME or -DNAME=VALUE");
		if (!is_plain_argument(definition))
			fail(token, "the definition `" + definition + "' holds a blank, or ends in `;', which Yosys's script cannot pass");
		options.defines.push_back(definition);
	}

	void add_include_dir(const Token &token, const Source &source, const std::string &dir)
	{
		if (dir.empty())
			fail(token, "`" + token.text + "' names no folder");
		const std::string path = resolve(source, dir);
		if (!is_plain_argument(path))
			fail(token, "the include folder `" + path + "' holds a blank, or ends in `;', which Yosys's script cannot pass");
		options.include_dirs.push_back(path);
	}

	void add_parameter(const Token &token, const std::string &assignment)
	{
		const size_t equals = assignment.find('=');
		const std::string name = assignment.substr(0, equals);
		if (equals == std::string::npos || !is_identifier(name) || equals + 1 == assignment.size())
			fail(token, "`" + token.text + "' sets no parameter: use -GNAME=VALUE");
		const std::string value = assignment.substr(equals + 1);
		// A string stands in double quotes, which may hold blanks but no
		// other quote; anything else is one plain argument.
		const bool string_value = value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
		                          value.find('"', 1) == value.size() - 1 && value.find_first_of("\n\r") == std::string::npos;
		if (!string_value && !is_plain_argument(value))
			fail(token, "the value of `" + name + "' holds a blank or a quote outside a string (\"...\"), which Yosys's script cannot pass");
		options.parameters.push_back({name, value});
	}

	void set_top(const Token &token, const std::string &top)
	{
		if (!is_plain_argument(top))
			fail(token, "the top module `" + top + "' cannot hold blanks");
		options.top = top;
	}

	void add_file(const Token &token, const Source &source)
	{
		const std::string path = resolve(source, token.text);
		// Yosys's script takes a file name in double quotes, which may hold
		// blanks but no quote.
		if (path.find('"') != std::string::npos)
			fail(token, "the file name `" + path + "' holds a double quote, which Yosys's script cannot pass");
		options.files.push_back(path);
	}

	void read_list(const Token &token, const Source &source, const std::string &list)
	{
		const std::string path = resolve(source, list);
		for (const std::string &open : source.lists)
			if (open == path)
				fail(token, "the file list " + path + " includes itself");
		std::string text;
		const std::string reason = read_file(path, text);
		if (!reason.empty())
			fail(token, "cannot read the file list " + path + ": " + reason);
		Source inner{folder_of(path), source.lists};
		inner.lists.push_back(path);
		options.lists.push_back(path);
		parse(read_file_list(path, text), inner);
	}

	// The items of a "+incdir+A+B" or "+define+A+B" argument; none is an
	// error that says `what_is_wrong`.
	static std::vector<std::string> plus_separated(const Token &token, const char *what_is_wrong)
	{
		std::vector<std::string> items;
		std::stringstream rest(token.text.substr(8));
		std::string item;
		while (std::getline(rest, item, '+'))
			if (!item.empty())
				items.push_back(item);
		if (items.empty())
			fail(token, "`" + token.text + "' " + what_is_wrong);
		return items;
	}

	// The options that a file list may hold too. Returns false for any
	// other argument; `i` moves past what it takes.
	bool design_option(const std::vector<Token> &tokens, size_t &i, const Source &source)
	{
		const Token &token = tokens[i];
		const std::string &arg = token.text;
		auto value = [&](const char *what) -> const std::string & {
			if (i + 1 >= tokens.size())
				fail(token, arg + " needs " + what);
			return tokens[++i].text;
		};
		if (arg == "-top" || arg == "--top-module" || arg == "--top" || arg == "-top-module") {
			set_top(token, value("a module"));
		} else if (arg == "-sv") {
			options.all_sv = true;
		} else if (arg == "-f" || arg == "-F") {
			const std::string &list = value("a file list");
			read_list(token, source, list);
		} else if (arg == "-I") {
			add_include_dir(token, source, value("a folder"));
		} else if (arg.compare(0, 2, "-I") == 0) {
			add_include_dir(token, source, arg.substr(2));
		} else if (arg == "-D") {
			add_define(token, value("a definition"));
		} else if (arg.compare(0, 2, "-D") == 0) {
			add_define(token, arg.substr(2));
		} else if (arg == "-G") {
			add_parameter(token, value("NAME=VALUE"));
		} else if (arg.compare(0, 2, "-G") == 0) {
			add_parameter(token, arg.substr(2));
		} else if (arg.compare(0, 8, "+incdir+") == 0) {
			for (const std::string &dir : plus_separated(token, "names no folder"))
				add_include_dir(token, source, dir);
		} else if (arg.compare(0, 8, "+define+") == 0) {
			for (const std::string &definition : plus_separated(token, "defines nothing"))
				add_define(token, definition);
		} else if (arg.compare(0, 5, "-Wno-") == 0) {
			if (lint::rules_of_name(std::string_view(arg).substr(5)) == 0)
				fail(token, "-Wno- names no rule: `" + arg.substr(5) + "' (the rules: " + lint::rule_names_text() + ")");
			options.lint_options.push_back(arg);
		} else if (!arg.empty() && (arg[0] == '-' || arg[0] == '+')) {
			return false;
		} else {
			add_file(token, source);
		}
		return true;
	}

	void parse(const std::vector<Token> &tokens, const Source &source)
	{
		const bool command_line = source.lists.empty();
		for (const Token &token : tokens)
			if (has_control_character(token.text))
				fail(token, "`" + shown(token.text) + "' holds a control character, which no argument may hold");
		for (size_t i = 0; i < tokens.size(); i++) {
			if (design_option(tokens, i, source))
				continue;
			const Token &token = tokens[i];
			const std::string &arg = token.text;
			if (!command_line)
				fail(token, "a file list holds files and design options (-D, -I, -G, -sv, -f, -top, +incdir+, +define+), not `" + arg + "'");
			auto value = [&](const char *what) -> const std::string & {
				if (i + 1 >= tokens.size())
					fail(token, arg + " needs " + what);
				return tokens[++i].text;
			};
			if (arg == "-outputdir") {
				options.output_dir = value("a folder");
				if (!is_plain_argument(options.output_dir))
					fail(token, "the output folder `" + options.output_dir + "' cannot hold blanks");
				// (so that the paths below it are no options, to the report
				// program say)
				if (options.output_dir[0] == '-')
					options.output_dir = "./" + options.output_dir;
			} else if (arg == "-frontend") {
				options.frontend = value("slang or verilog");
				options.frontend_given = true;
				if (options.frontend != "slang" && options.frontend != "verilog")
					fail(token, "-frontend is slang or verilog, not `" + options.frontend + "'");
			} else if (arg == "-flattened-only") {
				options.flattened_only = true;
			} else if (arg == "-table") {
				options.table = true;
			} else if (arg == "-yosys-warnings") {
				options.yosys_warnings = true;
			} else if (arg == "-print-flow") {
				options.print_flow = true;
			} else if (arg == "-assert" || arg == "-strict-baseline") {
				options.lint_options.push_back(arg);
			} else if (arg == "-baseline" || arg == "-write-baseline" || arg == "-sarif") {
				const std::string &file = value("a file");
				options.lint_options.push_back(arg);
				options.lint_options.push_back(file);
			} else if (arg == "-h" || arg == "-help" || arg == "--help") {
				options.help = true;
			} else if (arg == "--") {
				for (i++; i < tokens.size(); i++)
					add_file(tokens[i], source);
			} else {
				fail(token, "unknown option " + arg);
			}
		}
	}
};

} // namespace options_detail

// The options of the command line `args` (without the program's name), and
// of the file lists that it names. Throws UsageError.
inline FlowOptions parse_flow_options(const std::vector<std::string> &args)
{
	using namespace options_detail;
	FlowOptions options;
	options.no_arguments = args.empty();
	std::vector<Token> tokens;
	for (const std::string &arg : args)
		tokens.push_back({arg, ""});
	Parser{options}.parse(tokens, Source{});
	if (!options.parameters.empty() && options.top.empty())
		throw UsageError{"-G sets a parameter of the top module: name it with -top"};
	if (options.frontend.empty()) {
		options.frontend = options.all_sv ? "slang" : "verilog";
		for (const std::string &file : options.files)
			if (is_systemverilog(file))
				options.frontend = "slang";
	}
	// slang's front end takes a name with "*" or "?", or a folder name
	// that starts with "...", for a pattern, and "-" for the standard input.
	if (options.frontend == "slang") {
		auto refuse_pattern = [](const std::string &path, const char *what) {
			if (!is_slang_pattern(path))
				return;
			throw UsageError{std::string("the ") + what + " `" + path +
			                 "' is a pattern to slang's front end, which would read other files: rename it, or "
			                 "use -frontend verilog"};
		};
		for (const std::string &file : options.files)
			refuse_pattern(file, "file name");
		for (const std::string &dir : options.include_dirs)
			refuse_pattern(dir, "include folder");
	}
	return options;
}

} // namespace flow
} // namespace
