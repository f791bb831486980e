// The modules of a Verilog file cut to what gives their parameters'
// defaults: each module's name, the parameters of its header (#(...)), and
// of its body, outside generate and begin-end blocks, the parameters, the
// local parameters and the functions (which their values may need), with
// nothing else of it. Yosys elaborates such a text
// in no time, where the modules themselves may take long (a constant
// function's loops), and its modules then carry the defaults of their
// parameters (Module::parameter_default_values), as read_verilog gives
// them. The preprocessor's lines stay where they are (a header may use a
// macro that a file defines, or includes), in modules too.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace {
namespace flow {

namespace headers_detail {

inline bool is_identifier_character(char c) { return isalnum((unsigned char)c) || c == '_' || c == '$'; }

// A reader of Verilog text that steps over comments and strings and hands
// out words (identifiers, keywords), and the other characters one by one.
struct Scanner {
	std::string_view text;
	size_t at = 0;

	bool done() const { return at >= text.size(); }

	// Steps over blanks and comments; appends the preprocessor's lines it
	// meets (a backtick at a line's start, with its continued lines) to
	// `directives`.
	void skip(std::string &directives)
	{
		while (!done()) {
			const char c = text[at];
			if (isspace((unsigned char)c)) {
				at++;
			} else if (text.compare(at, 2, "//") == 0) {
				const size_t end = text.find('\n', at);
				at = end == std::string_view::npos ? text.size() : end;
			} else if (text.compare(at, 2, "/*") == 0) {
				const size_t end = text.find("*/", at + 2);
				at = end == std::string_view::npos ? text.size() : end + 2;
			} else if (c == '`' && starts_line() && is_directive()) {
				const size_t start = at;
				size_t end = at;
				for (;;) {
					end = text.find('\n', end);
					if (end == std::string_view::npos) {
						end = text.size();
						break;
					}
					if (end == 0 || text[end - 1] != '\\')
						break;
					end++;
				}
				directives.append(text.substr(start, end - start)).append("\n");
				at = end;
			} else {
				break;
			}
		}
	}

	// Whether the backtick here starts one of the preprocessor's
	// directives (not a macro's use, `WIDTH, which may start a line too).
	bool is_directive() const
	{
		size_t end = at + 1;
		while (end < text.size() && is_identifier_character(text[end]))
			end++;
		const std::string_view name = text.substr(at + 1, end - at - 1);
		for (std::string_view directive : {"define", "undef", "undefineall", "include", "ifdef", "ifndef", "elsif", "else",
		                                   "endif", "timescale", "default_nettype", "resetall", "line", "begin_keywords",
		                                   "end_keywords"})
			if (name == directive)
				return true;
		return false;
	}

	bool starts_line() const
	{
		for (size_t i = at; i > 0; i--) {
			if (text[i - 1] == '\n')
				return true;
			if (!isspace((unsigned char)text[i - 1]))
				return false;
		}
		return true;
	}

	// The word that starts here (an identifier, a keyword, an escaped
	// name), or empty where none does.
	std::string_view word()
	{
		const size_t start = at;
		if (!done() && text[at] == '\\') {
			while (!done() && !isspace((unsigned char)text[at]))
				at++;
		} else {
			while (!done() && is_identifier_character(text[at]))
				at++;
		}
		return text.substr(start, at - start);
	}

	// Steps over a string that starts here.
	void skip_string()
	{
		for (at++; !done() && text[at] != '"'; at++)
			if (text[at] == '\\')
				at++;
		at++;
	}

	// The text from here to the `close` that balances the `open` here,
	// both included, over strings and comments (which stay).
	std::string_view balanced(char open, char close)
	{
		const size_t start = at;
		int depth = 0;
		while (!done()) {
			const char c = text[at];
			if (c == '"') {
				skip_string();
				continue;
			}
			if (text.compare(at, 2, "//") == 0 || text.compare(at, 2, "/*") == 0) {
				std::string ignored;
				skip(ignored);
				continue;
			}
			at++;
			if (c == open)
				depth++;
			else if (c == close && --depth == 0)
				break;
		}
		return text.substr(start, at - start);
	}

	// The text from here to the next `;` outside parentheses, included.
	std::string_view statement()
	{
		const size_t start = at;
		while (!done() && text[at] != ';') {
			if (text[at] == '"')
				skip_string();
			else if (text[at] == '(')
				balanced('(', ')');
			else
				at++;
		}
		at++;
		return text.substr(start, std::min(at, text.size()) - start);
	}
};

} // namespace headers_detail

// The headers of the modules of `text` (see the top of this file), or the
// empty text where it has no parameter to give.
inline std::string module_headers(std::string_view text)
{
	using namespace headers_detail;
	Scanner scanner{text};
	std::string out, directives;
	bool any_parameter = false;
	while (true) {
		scanner.skip(directives);
		if (scanner.done())
			break;
		if (scanner.text[scanner.at] == '"') {
			scanner.skip_string();
			continue;
		}
		const std::string_view keyword = scanner.word();
		if (keyword.empty()) {
			scanner.at++;
			continue;
		}
		if (keyword != "module" && keyword != "macromodule")
			continue;
		// module NAME [import ...;] [#(...)] [(...)] ;
		out += directives;
		directives.clear();
		scanner.skip(out);
		const std::string_view name = scanner.word();
		if (name.empty())
			continue;
		std::string module = "module " + std::string(name) + (name[0] == '\\' ? " " : "");
		scanner.skip(out);
		while (!scanner.done() && scanner.text.compare(scanner.at, 6, "import") == 0) {
			scanner.statement();
			scanner.skip(out);
		}
		if (!scanner.done() && scanner.text[scanner.at] == '#') {
			scanner.at++;
			scanner.skip(out);
			if (!scanner.done() && scanner.text[scanner.at] == '(') {
				module += "#";
				module += scanner.balanced('(', ')');
				any_parameter = true;
			}
		}
		module += " ();\n";
		scanner.skip(out);
		if (!scanner.done() && scanner.text[scanner.at] == '(')
			scanner.balanced('(', ')');
		scanner.skip(out);
		if (!scanner.done() && scanner.text[scanner.at] == ';')
			scanner.at++;
		// The body, to its endmodule: its parameters outside blocks.
		int depth = 0;
		while (true) {
			scanner.skip(module);
			if (scanner.done())
				break;
			const char c = scanner.text[scanner.at];
			if (c == '"') {
				scanner.skip_string();
				continue;
			}
			const size_t start = scanner.at;
			const std::string_view word = scanner.word();
			if (word.empty()) {
				scanner.at++;
				continue;
			}
			if (word == "endmodule")
				break;
			if (word == "function" && depth == 0) {
				// (to its endfunction, whole)
				while (!scanner.done()) {
					std::string ignored;
					scanner.skip(ignored);
					if (!scanner.done() && scanner.text[scanner.at] == '"')
						scanner.skip_string();
					else if (scanner.word() == "endfunction")
						break;
					else if (!scanner.done())
						scanner.at++;
				}
				module += scanner.text.substr(start, scanner.at - start);
				module += "\n";
			} else if (word == "task" || word == "generate" || word == "begin" || word == "fork" || word == "specify" ||
			           word == "case" || word == "casex" || word == "casez") {
				depth++;
			} else if (word == "endtask" || word == "endgenerate" || word == "end" || word == "join" ||
			           word == "join_any" || word == "join_none" || word == "endspecify" || word == "endcase") {
				depth--;
			} else if ((word == "parameter" || word == "localparam") && depth == 0) {
				scanner.at = start;
				module += scanner.statement();
				module += "\n";
				any_parameter = any_parameter || word == "parameter";
			}
		}
		out += module + "endmodule\n";
	}
	// (the conditionals that close after the last module)
	return any_parameter ? out + directives : std::string();
}

} // namespace flow
} // namespace
