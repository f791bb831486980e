// The first command's options: what it lints (the design's files, as the
// design is built: defines, include folders, parameters of the top,
// libraries, file lists) and how (the views, the output folder, and the
// report program's options, which it passes on).
//
// The design options have the forms of Verilator and of other EDA tools,
// and Verilator's meanings:
//   -DNAME[=VALUE]  -IDIR  -I DIR  -GNAME=VALUE  -sv  -f FILE  -F FILE
//   +incdir+DIR[+DIR...]  +define+NAME[=VALUE][+NAME[=VALUE]...]
//   -y DIR  -v FILE  +libext+EXT[+EXT...]
//   -top MODULE (--top-module MODULE, --top MODULE)
// -y names a library folder, where a module NAME that no file defines is
// looked for in NAME.v or NAME.sv, or NAME with an extension that +libext+
// adds; it is an include folder too. -v names a library file, whose
// modules are read only where the design uses them, and never as a top.
//
// A file list holds design options and files, separated by blanks or line
// breaks, with "//" and "/* */" comments; a name in double quotes may hold
// blanks, and \" stands for a quote that stays (-DMEMFILE=\"init.hex\"). As
// Verilator reads them, the relative paths of a -f list are taken from the
// folder the run starts in, and those of a -F list from the list's own
// folder; so a list that a -F list names is found from that list's folder,
// and if it is a -f list, its own paths from the current folder. A list is a
// regular file or a pipe (-f <(generate)) of at most 64 MiB, lists nest at
// most 64 deep, and a list that includes itself, by whatever path, is
// refused.
//
// Verilator's options that change nothing of the design as built, which a
// team's shared list may hold for Verilator's own runs, are passed over and
// named in a note: its warnings (-Wall, -Wno-fatal, -Wno-WIDTH, -Werror-CODE,
// -Wno-lint...), --timing and --lint-only. -Wno-RULE turns a rule of the
// lint off, by its name or by Verilator's (lint/rules.h).
#pragma once

#include "lint/rules.h"
#include "utils/file_utils.h"

#include <algorithm>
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
	std::vector<std::string> include_dirs; // likewise (the library folders among them)
	std::vector<std::string> library_dirs; // -y, likewise
	std::vector<std::string> library_files; // -v, likewise
	std::vector<std::string> library_extensions; // +libext+, as given (.vlib); .v and .sv are always tried
	std::vector<std::string> defines;      // NAME or NAME=VALUE
	std::vector<Parameter> parameters;     // of the top, in the order given
	std::vector<std::string> lint_options; // for the report program, in the order given
	std::vector<std::string> passed_over;  // options that change nothing of the design as built, once each
};

// Bounds on file lists, far beyond any design's, so that a list that never
// ends (/dev/zero, -f <(yes)) or lists nested without end are refused rather
// than read until the memory or the stack runs out.
constexpr size_t max_list_size = size_t(64) << 20;
constexpr size_t max_list_size_mib = max_list_size >> 20;
constexpr size_t max_list_depth = 64;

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

// A file list being read: its path, and the file's identity (device and
// inode), which tells the list whatever path names it.
struct OpenList {
	std::string path;
	dev_t device;
	ino_t inode;
};

// Where relative paths of a source of arguments are taken from: the
// current folder (empty) or a -F list's folder, and the lists being read,
// the outermost first (to refuse one that includes itself).
struct Source {
	std::string folder;
	std::vector<OpenList> lists;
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

// A message code of Verilator's: capitals, digits and "_" (WIDTH, UNOPTFLAT).
inline bool is_message_code(std::string_view text)
{
	if (text.empty() || !isupper((unsigned char)text[0]))
		return false;
	for (char c : text)
		if (!(isupper((unsigned char)c) || isdigit((unsigned char)c) || c == '_'))
			return false;
	return true;
}

// Whether Verilator's option `arg` changes nothing of the design as built:
// it sets which warnings Verilator gives and how (-Wall, -Wno-fatal,
// -Wno-WIDTH, -Werror-CODE, -Wno-lint...), whether it simulates timing
// (--timing), or that it only lints (--lint-only). Verilator takes each of
// its long options with one dash too.
inline bool changes_no_design(const std::string &arg)
{
	for (const char *option : {"-Wall", "-Wpedantic", "-Wno-fatal", "-Wno-lint", "-Wno-style", "-Wno-context",
	                           "-Wwarn-lint", "-Wwarn-style", "--timing", "-timing", "--no-timing", "-no-timing",
	                           "--lint-only", "-lint-only"})
		if (arg == option)
			return true;
	for (std::string_view prefix : {"-Wno-", "-Wwarn-", "-Werror-", "-Wfuture-"})
		if (arg.compare(0, prefix.size(), prefix) == 0)
			return is_message_code(std::string_view(arg).substr(prefix.size()));
	return false;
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

	// The folder that an option names (`kind`: "include folder"), taken
	// from where its source says, as Yosys's script can pass it.
	std::string named_folder(const Token &token, const Source &source, const std::string &dir, const char *kind)
	{
		if (dir.empty())
			fail(token, "`" + token.text + "' names no folder");
		const std::string path = resolve(source, dir);
		if (!is_plain_argument(path))
			fail(token, std::string("the ") + kind + " `" + path +
			                    "' holds a blank, or ends in `;', which Yosys's script cannot pass");
		return path;
	}

	void add_include_dir(const Token &token, const Source &source, const std::string &dir)
	{
		options.include_dirs.push_back(named_folder(token, source, dir, "include folder"));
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

	void add_library_dir(const Token &token, const Source &source, const std::string &dir)
	{
		const std::string path = named_folder(token, source, dir, "library folder");
		options.library_dirs.push_back(path);
		// (Verilator looks for `include files there too.)
		options.include_dirs.push_back(path);
	}

	void add_library_file(const Token &token, const Source &source, const std::string &file)
	{
		const std::string path = resolve(source, file);
		if (path.find('"') != std::string::npos)
			fail(token, "the file name `" + path + "' holds a double quote, which Yosys's script cannot pass");
		options.library_files.push_back(path);
	}

	// A -f list (`paths_from_list` false: its paths are taken from the
	// current folder) or a -F list (from the list's own folder).
	void read_list(const Token &token, const Source &source, const std::string &list, bool paths_from_list)
	{
		const std::string path = resolve(source, list);
		if (source.lists.size() == max_list_depth)
			fail(token, "file lists nest at most " + std::to_string(max_list_depth) + " deep, and " + path +
			                    " would be the " + std::to_string(max_list_depth + 1) + "th");
		std::string text;
		struct stat entry;
		const std::string reason = read_file(path, text, max_list_size, true, &entry);
		if (!reason.empty())
			fail(token, "cannot read the file list " + path + ": " + reason);
		if (text.size() > max_list_size)
			fail(token, "the file list " + path + " holds more than " + std::to_string(max_list_size_mib) +
			                    " MiB, which no list of a design's files needs");
		for (const OpenList &open : source.lists)
			if (open.device == entry.st_dev && open.inode == entry.st_ino)
				fail(token, "the file list " + path + " includes itself" +
				                    (open.path == path ? std::string() : " (it is " + open.path + ")"));
		Source inner{paths_from_list ? folder_of(path) : "", source.lists};
		inner.lists.push_back({path, entry.st_dev, entry.st_ino});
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
			read_list(token, source, list, arg == "-F");
		} else if (arg == "-y") {
			add_library_dir(token, source, value("a folder"));
		} else if (arg == "-v") {
			add_library_file(token, source, value("a file"));
		} else if (arg.compare(0, 8, "+libext+") == 0) {
			for (const std::string &extension : plus_separated(token, "names no extension"))
				options.library_extensions.push_back(extension);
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
		} else if (arg.compare(0, 5, "-Wno-") == 0 && lint::rules_of_name(std::string_view(arg).substr(5)) != 0) {
			options.lint_options.push_back(arg);
		} else if (changes_no_design(arg)) {
			if (std::find(options.passed_over.begin(), options.passed_over.end(), arg) == options.passed_over.end())
				options.passed_over.push_back(arg);
		} else if (arg.compare(0, 5, "-Wno-") == 0) {
			fail(token, "-Wno- names no rule: `" + arg.substr(5) + "' (the rules: " + lint::rule_names_text() +
			                    "; Verilator's warnings, by their codes, are passed over)");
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
				fail(token, "a file list holds files, design options (-D, -I, -G, -y, -v, -sv, -f, -F, -top, +incdir+, "
				            "+define+, +libext+) and -W options, not `" + arg + "'");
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
		for (const auto *files : {&options.files, &options.library_files})
			for (const std::string &file : *files)
				if (is_systemverilog(file))
					options.frontend = "slang";
	}
	if (options.frontend == "verilog") {
		// hierarchy -libdir reads NAME.v and NAME.sv alone, and the path
		// of the file it finds as a pattern of file names.
		for (const std::string &extension : options.library_extensions)
			if (extension != ".v" && extension != ".sv")
				throw UsageError{"+libext+" + extension +
				                 ": Yosys's front end looks for a library module NAME in NAME.v and NAME.sv alone; "
				                 "slang's takes other extensions: -frontend slang"};
		for (const std::string &dir : options.library_dirs)
			if (dir.find_first_of("*?[\\") != std::string::npos)
				throw UsageError{"the library folder `" + dir +
				                 "' holds `*', `?', `[' or `\\', which Yosys's hierarchy -libdir takes for a pattern "
				                 "of file names: rename it, or use -frontend slang"};
	}
	// slang's front end takes a name with "*" or "?", or a folder name
	// that starts with "...", for a pattern, and "-" for the standard input;
	// and it parts the values of -I, -y, -v and -D at each ",".
	if (options.frontend == "slang") {
		auto refuse_pattern = [](const std::string &path, const char *what) {
			if (is_slang_pattern(path))
				throw UsageError{std::string("the ") + what + " `" + path +
				                 "' is a pattern to slang's front end, which would read other files: rename it, or "
				                 "use -frontend verilog"};
		};
		auto refuse_comma = [](const std::string &value, const char *what) {
			if (value.find(',') != std::string::npos)
				throw UsageError{std::string("the ") + what + " `" + value +
				                 "' holds a `,', where slang's front end would part it in two; -frontend verilog "
				                 "takes it as it is"};
		};
		for (const std::string &file : options.files)
			refuse_pattern(file, "file name");
		for (const auto &[paths, what] : {std::pair{&options.library_files, "library file"},
		                                  std::pair{&options.library_dirs, "library folder"},
		                                  std::pair{&options.include_dirs, "include folder"}})
			for (const std::string &path : *paths) {
				refuse_pattern(path, what);
				refuse_comma(path, what);
			}
		for (const std::string &define : options.defines)
			refuse_comma(define, "definition");
	}
	return options;
}

} // namespace flow
} // namespace
