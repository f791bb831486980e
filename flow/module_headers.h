// The modules of a Verilog file cut to what gives their parameters'
// defaults: each module's name, the parameters of its header (#(...)), and
// of its body, outside generate and begin-end blocks, the parameters, with
// the local parameters and the functions that they name, themselves or
// through one another, and nothing else of it. Yosys elaborates such a text
// in no time, where the modules themselves may take long (a constant
// function's loops, which a local parameter that no default needs may
// call), and its modules then carry the defaults of their parameters
// (Module::parameter_default_values), as read_verilog gives them. The preprocessor's lines stay where they are (a header may use a
// macro that a file defines, or includes), in modules too.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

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

	// Steps over blanks, comments and strings (the preprocessor's lines go
	// to `directives`, as in skip) to the next word or other character;
	// false at the end of the text.
	bool to_next(std::string &directives)
	{
		for (;;) {
			skip(directives);
			if (done())
				return false;
			if (text[at] != '"')
				return true;
			skip_string();
		}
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

// Adds the words of `text` (identifiers, escaped names) to `words`, those
// of its comments and strings too: a word too many only keeps a piece that
// was not needed.
inline void add_words(std::string_view text, std::unordered_set<std::string> &words)
{
	for (size_t at = 0; at < text.size();) {
		const char c = text[at];
		size_t end = at + 1;
		if (c == '\\') {
			while (end < text.size() && !isspace((unsigned char)text[end]))
				end++;
		} else if (is_identifier_character(c)) {
			while (end < text.size() && is_identifier_character(text[end]))
				end++;
		} else {
			at = end;
			continue;
		}
		if (!isdigit((unsigned char)c))
			words.emplace(text.substr(at, end - at));
		at = end;
	}
}

// The names that a local parameter's statement declares: each name before
// a "=" outside brackets (localparam [3:0] A = 1, B = f(2);).
inline std::vector<std::string> declared_names(std::string_view statement)
{
	std::vector<std::string> names;
	Scanner scanner{statement};
	std::string_view last;
	int depth = 0;
	std::string ignored;
	while (scanner.to_next(ignored)) {
		const char c = scanner.text[scanner.at];
		const std::string_view word = scanner.word();
		if (!word.empty()) {
			last = word;
			continue;
		}
		scanner.at++;
		if (c == '(' || c == '[' || c == '{')
			depth++;
		else if (c == ')' || c == ']' || c == '}')
			depth--;
		else if (c == '=' && depth == 0 && !last.empty() && scanner.text.compare(scanner.at, 1, "=") != 0) {
			names.emplace_back(last);
			last = {};
		}
	}
	return names;
}

// A function's name: the last word before its ports' "(" or its ";"
// (function automatic [W-1:0] mask(...); function integer clog2;).
inline std::string function_name(std::string_view function)
{
	Scanner scanner{function};
	scanner.word(); // function
	std::string_view last;
	std::string ignored;
	while (scanner.to_next(ignored)) {
		const char c = scanner.text[scanner.at];
		if (c == '(' || c == ';')
			break;
		if (c == '[') {
			scanner.balanced('[', ']');
			continue;
		}
		const std::string_view word = scanner.word();
		if (word.empty())
			scanner.at++;
		else
			last = word;
	}
	return std::string(last);
}

// A piece of a module's body as the headers take it: a parameter's
// statement or the preprocessor's lines, which stay; a local parameter or a
// function (`names`), which stays where what stays names it.
struct BodyPiece {
	std::string text;
	std::vector<std::string> names;
	bool kept;
};

// Marks the pieces that the header and the kept pieces name, one through
// another. A macro's use in what stays may name anything: then all stay.
inline void keep_what_is_named(std::string_view header, std::vector<BodyPiece> &pieces)
{
	std::unordered_set<std::string> named;
	bool uses_macro = header.find('`') != std::string_view::npos;
	add_words(header, named);
	for (const BodyPiece &piece : pieces)
		if (piece.kept) {
			add_words(piece.text, named);
			uses_macro = uses_macro || (piece.names.empty() && piece.text.compare(0, 1, "`") != 0 &&
			                            piece.text.find('`') != std::string::npos);
		}
	for (bool grew = true; grew;) {
		grew = false;
		for (BodyPiece &piece : pieces) {
			if (piece.kept)
				continue;
			for (const std::string &name : piece.names)
				piece.kept = piece.kept || uses_macro || named.count(name);
			if (piece.kept) {
				add_words(piece.text, named);
				uses_macro = uses_macro || piece.text.find('`') != std::string::npos;
				grew = true;
			}
		}
	}
}

} // namespace headers_detail

// The headers of the modules of `text` (see the top of this file), or the
// empty text where it has no parameter to give.
inline std::string module_headers(std::string_view text)
{
	using namespace headers_detail;
	Scanner scanner{text};
	std::string out, directives;
	bool any_parameter = false;
	while (scanner.to_next(directives)) {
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
		std::vector<BodyPiece> pieces;
		std::string met; // the preprocessor's lines, as they come
		auto add_piece = [&](std::string_view piece_text, std::vector<std::string> names, bool kept) {
			if (!met.empty())
				pieces.push_back({std::move(met), {}, true});
			met.clear();
			pieces.push_back({std::string(piece_text) + "\n", std::move(names), kept});
		};
		int depth = 0;
		while (scanner.to_next(met)) {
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
				std::string ignored;
				while (scanner.to_next(ignored)) {
					const std::string_view inner = scanner.word();
					if (inner == "endfunction")
						break;
					if (inner.empty())
						scanner.at++;
				}
				const std::string_view function = scanner.text.substr(start, scanner.at - start);
				const std::string name = function_name(function);
				add_piece(function, {name}, name.empty());
			} else if (word == "task" || word == "generate" || word == "begin" || word == "fork" || word == "specify" ||
			           word == "case" || word == "casex" || word == "casez") {
				depth++;
			} else if (word == "endtask" || word == "endgenerate" || word == "end" || word == "join" ||
			           word == "join_any" || word == "join_none" || word == "endspecify" || word == "endcase") {
				depth--;
			} else if ((word == "parameter" || word == "localparam") && depth == 0) {
				scanner.at = start;
				const std::string_view statement = scanner.statement();
				std::vector<std::string> names;
				if (word == "localparam")
					names = declared_names(statement);
				// (one whose names are not found stays)
				add_piece(statement, names, names.empty());
				any_parameter = any_parameter || word == "parameter";
			}
		}
		if (!met.empty())
			pieces.push_back({std::move(met), {}, true});
		keep_what_is_named(module, pieces);
		for (const BodyPiece &piece : pieces)
			if (piece.kept)
				module += piece.text;
		out += module + "endmodule\n";
	}
	// (the conditionals that close after the last module)
	return any_parameter ? out + directives : std::string();
}

} // namespace flow
} // namespace
