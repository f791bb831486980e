// Tables of cases for the pure functions that both programs build on: each
// case an input and the output that it must give. Prints a line for each
// case that fails and a count of both, and exits 1 where any fails.

#include "flow/flow_script.h"
#include "flow/module_headers.h"
#include "lint/baseline.h"
#include "lint/key_table.h"
#include "lint/rules.h"
#include "qlx_unconnected_ports/host_version.h"

#include <deque>
#include <iostream>
#include <optional>

namespace {

size_t passed = 0, failed = 0;

// A text as a case shows it: in quotes, with its control characters and
// quotes escaped.
std::string shown(std::string_view text)
{
	std::string out = "\"";
	for (char c : text) {
		if (c == '"' || c == '\\') {
			out += '\\';
			out += c;
		} else if (c == '\n') {
			out += "\\n";
		} else if ((unsigned char)c < 0x20) {
			char escape[8];
			snprintf(escape, sizeof escape, "\\x%02x", (unsigned char)c);
			out += escape;
		} else {
			out += c;
		}
	}
	return out + "\"";
}

std::string shown(const char *text) { return shown(std::string_view(text)); }

std::string shown(bool value) { return value ? "true" : "false"; }

void check(const std::string &what, const std::string &got, const std::string &want)
{
	if (got == want) {
		passed++;
		return;
	}
	failed++;
	std::cout << "FAILED " << what << ": " << got << ", not " << want << "\n";
}

void matches_instance_cases()
{
	struct Case {
		const char *pattern, *path;
		bool matches;
	};
	const Case cases[] = {
	        {"top.u1", "top.u1", true},
	        {"top.u1", "top.u10", false},
	        {"top.u10", "top.u1", false},
	        {"top.u*", "top.u10", true},
	        {"top.u*", "top.u", true},
	        {"top.u1*", "top.u1", true},
	        {"top.u?", "top.u1", true},
	        {"top.u?", "top.u", false},
	        {"top.u?", "top.u12", false},
	        {"top.*.u2", "top.u1.u2", true},
	        {"top.*.u2", "top.u1.x.u2", true},
	        {"top.*.u2", "top.u1.u3", false},
	        {"*u2", "top.u1.u2", true},
	        {"a*b*c", "axxbyyc", true},
	        {"a*b*c", "axxbyy", false},
	        {"a*b", "abab", true},
	        {"a*b", "abac", false},
	        {"**", "x", true},
	        {"*", "", true},
	        {"", "", true},
	        {"", "a", false},
	        {"?", "", false},
	        {"top.g[0].u1", "top.g[0].u1", true},
	        {"top.g[0].u1", "top.g0.u1", false},
	        {"top.g[?].u1", "top.g[3].u1", true},
	        {"top.g[*]", "top.g[10]", true},
	        {"Top.u1", "top.u1", false},
	};
	for (const Case &c : cases)
		check("matches_instance(" + shown(c.pattern) + ", " + shown(c.path) + ")",
		      shown(lint::matches_instance(c.pattern, c.path)), shown(c.matches));
}

void port_bits_cases()
{
	// A port's declared range and its unconnected bits (none for the
	// whole port), and how messages and keys give them.
	struct Case {
		int64_t start_offset, end_offset;
		bool upto;
		std::vector<int64_t> bit_offsets;
		const char *ranges, *after_name;
	};
	const Case cases[] = {
	        {0, 7, false, {}, "all", "[7:0]"},
	        {0, 7, true, {}, "all", "[0:7]"},
	        {0, 0, false, {}, "all", ""},
	        {5, 5, false, {}, "all", ""},
	        {8, 11, false, {}, "all", "[11:8]"},
	        {-4, -1, false, {}, "all", "[-1:-4]"},
	        {0, 7, false, {7, 6, 5, 4}, "[7:4]", "[7:4]"},
	        {0, 7, false, {5, 7, 4, 6}, "[7:4]", "[7:4]"},
	        {0, 7, false, {3, 3, 2}, "[3:2]", "[3:2]"},
	        {0, 7, false, {0, 2, 3}, "[3:2,0]", "[3:2,0]"},
	        {0, 7, true, {0, 2, 3}, "[0,2:3]", "[0,2:3]"},
	        {0, 7, false, {5}, "[5]", "[5]"},
	        {0, 7, false, {7, 5, 3, 1}, "[7,5,3,1]", "[7,5,3,1]"},
	        {0, 3, false, {0, 1, 2, 3}, "all", "[3:0]"},
	        {0, 0, false, {0}, "all", ""},
	        {-4, -1, false, {-1, -2}, "[-1:-2]", "[-1:-2]"},
	        {-2, 1, true, {-2, -1, 1}, "[-2:-1,1]", "[-2:-1,1]"},
	};
	for (const Case &c : cases) {
		lint::ReportedPort port;
		port.start_offset = c.start_offset;
		port.end_offset = c.end_offset;
		port.upto = c.upto;
		port.bit_offsets = c.bit_offsets;
		const lint::PortBits bits = lint::PortBits::of(port);
		std::string what = "PortBits of offsets " + std::to_string(c.start_offset) + ".." +
		                   std::to_string(c.end_offset) + (c.upto ? " upto" : "") + ", bits {";
		for (size_t i = 0; i < c.bit_offsets.size(); i++)
			what += (i ? "," : "") + std::to_string(c.bit_offsets[i]);
		what += "}";
		check(what + ": ranges()", shown(bits.ranges()), shown(c.ranges));
		check(what + ": after_name()", shown(bits.after_name()), shown(c.after_name));
	}

	// The bits of a port [7:0] that another finding of it lacks.
	struct Without {
		std::vector<int64_t> mine, theirs; // none for the whole port
		const char *ranges;
	};
	const Without withouts[] = {
	        {{}, {7, 6}, "[5:0]"},
	        {{}, {}, "[]"},
	        {{7, 6, 1}, {6}, "[7,1]"},
	        {{3, 2}, {}, "[]"},
	        {{3, 2}, {5, 4}, "[3:2]"},
	        {{3, 2}, {3, 2}, "[]"},
	};
	for (const Without &c : withouts) {
		lint::ReportedPort port;
		port.end_offset = 7;
		port.bit_offsets = c.mine;
		const lint::PortBits mine = lint::PortBits::of(port);
		port.bit_offsets = c.theirs;
		const lint::PortBits theirs = lint::PortBits::of(port);
		check("PortBits " + mine.ranges() + " without " + theirs.ranges(), shown(mine.without(theirs).ranges()),
		      shown(c.ranges));
	}
}

void key_table_cases()
{
	// Keys added in turn, each with its number in that order from 0, then
	// one looked up: the number it finds, or none.
	struct Case {
		std::vector<std::string> added;
		std::string key;
		std::optional<size_t> found;
	};
	std::vector<Case> cases = {
	        {{}, "a", std::nullopt},
	        {{"a"}, "a", 0},
	        {{"a"}, "b", std::nullopt},
	        {{"a"}, "", std::nullopt},
	        {{""}, "", 0},
	        {{"a", "a"}, "a", 0},
	        {{"ab", "ba"}, "ba", 1},
	        {{"ab", "ba"}, "aba", std::nullopt},
	        {{std::string("a\0b", 3)}, "a", std::nullopt},
	        {{std::string("a\0b", 3)}, std::string("a\0b", 3), 0},
	};
	// Past several growths of the index.
	std::vector<std::string> many;
	for (size_t i = 0; i < 1000; i++)
		many.push_back("unread-input sub p" + std::to_string(i) + " all");
	cases.push_back({many, "unread-input sub p0 all", 0});
	cases.push_back({many, "unread-input sub p500 all", 500});
	cases.push_back({many, "unread-input sub p999 all", 999});
	cases.push_back({many, "unread-input sub p1000 all", std::nullopt});
	cases.push_back({many, "unread-input sub p5 al", std::nullopt});
	for (const Case &c : cases) {
		lint::KeyTable<size_t> table;
		for (size_t i = 0; i < c.added.size(); i++)
			table.add(c.added[i], i);
		const size_t *found = table.find(c.key);
		std::string what = "KeyTable of " + std::to_string(c.added.size()) + " keys";
		if (c.added.size() <= 2)
			for (const std::string &key : c.added)
				what += " " + shown(key);
		check(what + ": find(" + shown(c.key) + ")", found ? std::to_string(*found) : "none",
		      c.found ? std::to_string(*c.found) : "none");
	}

	// The value that add gives back: the first one added for its key.
	lint::KeyTable<int> table;
	check("KeyTable: add(\"a\", 1) on an empty table", std::to_string(table.add("a", 1)), "1");
	check("KeyTable: add(\"a\", 2) after add(\"a\", 1)", std::to_string(table.add("a", 2)), "1");

	// Texts numbered in the order in which they first come.
	struct Numbers {
		std::vector<std::string> texts;
		std::vector<size_t> numbers;
	};
	const Numbers numbers[] = {
	        {{"a", "b", "a", "c", "b", "b"}, {0, 1, 0, 2, 1, 1}},
	        {{"x", "x", "x"}, {0, 0, 0}},
	        {{"", "a", ""}, {0, 1, 0}},
	};
	for (const Numbers &c : numbers) {
		lint::TextNumbers text_numbers;
		std::string what = "TextNumbers of", got, want;
		for (size_t i = 0; i < c.texts.size(); i++) {
			what += " " + shown(c.texts[i]);
			got += (i ? " " : "") + std::to_string(text_numbers.number_of(c.texts[i]));
			want += (i ? " " : "") + std::to_string(c.numbers[i]);
		}
		check(what, got, want);
	}
}

void yosys_script_cases()
{
	struct Case {
		const char *input, *output;
	};
	const Case file_names[] = {
	        {"a.v", R"("a.v")"},
	        {"my file.v", R"("my file.v")"},
	        {"a;b.v", R"("a;b.v")"},
	        {"-a.v", R"("-a.v")"},
	        {"/abs/x.v", R"("/abs/x.v")"},
	        {"a*b.v", R"("a\*b.v")"},
	        {"a?[1].v", R"("a\?\[1].v")"},
	        {R"(back\slash.v)", R"("back\\slash.v")"},
	        {"+/share.v", R"("./+/share.v")"},
	        {"~/home.v", R"("./~/home.v")"},
	        {"a/+/b.v", R"("a/+/b.v")"},
	        {"+a.v", R"("+a.v")"},
	        {"~a.v", R"("~a.v")"},
	};
	for (const Case &c : file_names)
		check("yosys_file_name(" + shown(c.input) + ")", shown(flow::yosys_file_name(c.input)), shown(c.output));

	const Case lines[] = {
	        {"", "\n"},
	        {"read_verilog \"a.v\"", "read_verilog \"a.v\"\n"},
	        {R"(verilog_defaults -add -DROOT=C:\sim\)", "verilog_defaults -add -DROOT=C:\\sim\\ \n"},
	        {R"(x\\)", "x\\\\ \n"},
	        {"x\\ ", "x\\ \n"},
	        {"a\nb\\", "a\nb\\ \n"},
	};
	for (const Case &c : lines) {
		std::string script = c.input;
		flow::end_line(script);
		check("end_line(" + shown(c.input) + ")", shown(script), shown(c.output));
	}

	const Case quoted[] = {
	        {"", "''"},
	        {"a.v", "'a.v'"},
	        {"a b", "'a b'"},
	        {"it's", R"('it'\''s')"},
	        {"''", R"(''\'''\''')"},
	        {"$HOME/#x", "'$HOME/#x'"},
	        {R"(back\slash "q")", R"('back\slash "q"')"},
	};
	for (const Case &c : quoted)
		check("slang_quoted(" + shown(c.input) + ")", shown(flow::slang_quoted(c.input)), shown(c.output));
}

void file_list_cases()
{
	// A list's text, and its arguments, each as TEXT@LIST:LINE, or the
	// error that it is.
	struct Case {
		const char *text, *tokens;
	};
	const Case cases[] = {
	        {"", ""},
	        {"a.v b.v", "\"a.v\"@f.f:1 \"b.v\"@f.f:1"},
	        {"a.v\nb.v\n", "\"a.v\"@f.f:1 \"b.v\"@f.f:2"},
	        {"\t a.v \r\n\v\f b.v", "\"a.v\"@f.f:1 \"b.v\"@f.f:2"},
	        {"// comment\na.v", "\"a.v\"@f.f:2"},
	        {"a.v // c b.v\nc.v", "\"a.v\"@f.f:1 \"c.v\"@f.f:2"},
	        {"a.v//c", "\"a.v\"@f.f:1"},
	        {"/* x\ny */ a.v", "\"a.v\"@f.f:2"},
	        {"a.v/* c */b.v", "\"a.v\"@f.f:1 \"b.v\"@f.f:1"},
	        {"a/b.v", "\"a/b.v\"@f.f:1"},
	        {"\"my file.v\"", "\"my file.v\"@f.f:1"},
	        {"\"\"", "\"\"@f.f:1"},
	        {"-DX=\"a b\"", "\"-DX=a b\"@f.f:1"},
	        {R"(-DMEMFILE=\"init.hex\")", R"("-DMEMFILE=\"init.hex\""@f.f:1)"},
	        {R"(a\\b)", R"("a\\b"@f.f:1)"},
	        {R"(a\b)", R"("a\\b"@f.f:1)"},
	        {"\"//not a comment\"", "\"//not a comment\"@f.f:1"},
	        {"x\"/* y */\"z", "\"x/* y */z\"@f.f:1"},
	        {"\n\n\"a\"\n", "\"a\"@f.f:3"},
	        {"\"a.v", "error: f.f:1: a quote is not closed"},
	        {"b.v\n\"a\nb\"", "error: f.f:2: a quote is not closed"},
	        {"a.v\n/* never closed\n", "error: f.f:2: a comment is not closed"},
	};
	for (const Case &c : cases) {
		std::string got;
		try {
			for (const flow::options_detail::Token &token : flow::options_detail::read_file_list("f.f", c.text))
				got += (got.empty() ? "" : " ") + shown(token.text) + "@" + token.where;
		} catch (const flow::UsageError &error) {
			got = "error: " + error.message;
		}
		check("read_file_list(" + shown(c.text) + ")", got, c.tokens);
	}
}

void rule_cases()
{
	using namespace lint;
	// The rules, by their names, that a name stands for.
	struct Name {
		const char *name, *rules;
	};
	const Name names[] = {
	        {"unread-input", "unread-input"},
	        {"undriven-output", "undriven-output"},
	        {"floating-inout", "floating-inout"},
	        {"unread-input-flattened", "unread-input-flattened"},
	        {"undriven-output-flattened", "undriven-output-flattened"},
	        {"floating-inout-flattened", "floating-inout-flattened"},
	        {"UNUSEDSIGNAL", "unread-input floating-inout unread-input-flattened floating-inout-flattened"},
	        {"UNUSED", "unread-input floating-inout unread-input-flattened floating-inout-flattened"},
	        {"UNDRIVEN", "undriven-output undriven-output-flattened"},
	        {"WIDTH", ""},
	        {"unused", ""},
	        {"Unread-input", ""},
	        {"unread", ""},
	        {"", ""},
	};
	for (const Name &c : names) {
		std::string got;
		const RuleSet rules = rules_of_name(c.name);
		for (const RuleFacts &facts : rule_table)
			if (rules & rule_bit(facts.rule))
				got += (got.empty() ? "" : " ") + std::string(facts.id);
		check("rules_of_name(" + shown(c.name) + ")", shown(got), shown(c.rules));
	}

	// A baseline's rule by its name: the rule's own alone.
	const Name ids[] = {
	        {"unread-input", "unread-input"},
	        {"floating-inout-flattened", "floating-inout-flattened"},
	        {"UNUSEDSIGNAL", "none"},
	        {"unread-input ", "none"},
	        {"", "none"},
	};
	for (const Name &c : ids) {
		Rule rule;
		check("rule_of_id(" + shown(c.name) + ")", rule_of_id(c.name, rule) ? rule_id(rule) : "none", c.rules);
	}

	// The rule of a port by its direction and view.
	struct Port {
		bool in, out, flattened;
		const char *rule;
	};
	const Port ports[] = {
	        {true, false, false, "unread-input"},
	        {false, true, false, "undriven-output"},
	        {true, true, false, "floating-inout"},
	        {true, false, true, "unread-input-flattened"},
	        {false, true, true, "undriven-output-flattened"},
	        {true, true, true, "floating-inout-flattened"},
	};
	for (const Port &c : ports) {
		ReportedPort port;
		port.in = c.in;
		port.out = c.out;
		check(std::string("rule_of_port(") + (c.in && c.out ? "inout" : c.in ? "input" : "output") +
		              (c.flattened ? ", flattened)" : ", kept)"),
		      shown(rule_id(rule_of_port(port, c.flattened))), shown(c.rule));
	}

	// The names that -Wno- takes, as its error lists them, and a rule as
	// the help texts list it.
	check("rule_names_text()", shown(rule_names_text()),
	      shown("unread-input, undriven-output, floating-inout, unread-input-flattened, undriven-output-flattened, "
	            "floating-inout-flattened, UNUSEDSIGNAL, UNUSED, UNDRIVEN"));
	const char *const listed[] = {"unread-input (UNUSEDSIGNAL, UNUSED)", "undriven-output (UNDRIVEN)",
	                              "floating-inout (UNUSEDSIGNAL, UNUSED)", "unread-input-flattened (UNUSEDSIGNAL, UNUSED)",
	                              "undriven-output-flattened (UNDRIVEN)", "floating-inout-flattened (UNUSEDSIGNAL, UNUSED)"};
	static_assert(std::size(listed) == std::size(rule_table));
	for (const RuleFacts &facts : rule_table)
		check(std::string("rule_with_verilator_names(") + facts.id + ")", shown(rule_with_verilator_names(facts)),
		      shown(listed[size_t(facts.rule)]));
}

void module_headers_cases()
{
	struct Case {
		const char *text, *headers;
	};
	const Case cases[] = {
	  // A header's parameters, without the ports and the body.
	  {"module m #(parameter W = 4) (input [W-1:0] a); assign a = 1; endmodule",
	   "module m#(parameter W = 4) ();\nendmodule\n"},
	  // No parameter to give: nothing, for Yosys to read nothing.
	  {"module m (input a); endmodule", ""},
	  {"module m; localparam L = 1; endmodule", ""},
	  // The body's parameters, not a generate block's; a local parameter
	  // that no default names is left out.
	  {"module m; parameter P = 2; localparam L = P + 1; generate if (1) begin : g parameter Q = 3; end endgenerate "
	   "wire w; endmodule",
	   "module m ();\nparameter P = 2;\nendmodule\n"},
	  // What a default names stays, through one another: the local
	  // parameters before it, and the function that one of them calls; the
	  // function that only a local parameter no default names calls (a
	  // constant function's costly loops) goes with it.
	  {"module m; localparam [3:0] A = 1, B = g(2); localparam C = mask(3); parameter P = B; "
	   "function integer g(input integer x); g = x; endfunction "
	   "function [7:0] mask(input integer k); integer i; for (i = 0; i < 1000; i = i + 1) mask = mask ^ k; "
	   "endfunction endmodule",
	   "module m ();\nlocalparam [3:0] A = 1, B = g(2);\nparameter P = B;\n"
	   "function integer g(input integer x); g = x; endfunction\nendmodule\n"},
	  {"module m #(parameter W = L) (); localparam L = clog2(5); localparam U = 1; "
	   "function automatic integer clog2; input integer v; clog2 = v; endfunction endmodule",
	   "module m#(parameter W = L) ();\nlocalparam L = clog2(5);\n"
	   "function automatic integer clog2; input integer v; clog2 = v; endfunction\nendmodule\n"},
	  // A macro in what stays may name anything: all of the body stays.
	  {"module m; localparam U = 1; parameter P = `X; endmodule",
	   "module m ();\nlocalparam U = 1;\nparameter P = `X;\nendmodule\n"},
	  // Comments and strings hold no module and no parameter.
	  {"// module x #(parameter A = 1);\nmodule m; /* parameter B = 1; */ initial $display(\"parameter C = 1;\"); "
	   "endmodule",
	   ""},
	  {"module m #(parameter P = 1) (); endmodule\nmodule n; parameter Q = \"a;b\"; endmodule",
	   "module m#(parameter P = 1) ();\nendmodule\nmodule n ();\nparameter Q = \"a;b\";\nendmodule\n"},
	  // A function that a default calls comes whole.
	  {"module m #(parameter N = f(3)) (); function integer f(input integer x); begin f = x * 2; end endfunction "
	   "endmodule",
	   "module m#(parameter N = f(3)) ();\nfunction integer f(input integer x); begin f = x * 2; end endfunction\n"
	   "endmodule\n"},
	  // The preprocessor's lines stay, for the macros that a default uses.
	  {"`define W 8\nmodule m #(parameter P = `W) (); endmodule", "`define W 8\nmodule m#(parameter P = `W) ();\nendmodule\n"},
	  // An escaped name keeps the space that ends it; a package import is
	  // left out.
	  {"module \\a+b #(parameter P = 1) (); endmodule", "module \\a+b #(parameter P = 1) ();\nendmodule\n"},
	  {"module m import pkg::*; #(parameter P = 1) (); endmodule", "module m#(parameter P = 1) ();\nendmodule\n"},
	};
	for (const Case &c : cases)
		check("module_headers(" + shown(c.text) + ")", shown(flow::module_headers(c.text)), shown(c.headers));
}

void host_version_cases()
{
	struct Case {
		const char *version_text, *minor_version;
		bool tested;
	};
	const Case cases[] = {
	  {"Yosys 0.66 (git sha1 86f2ddebce7e98ce7cacc27e8a5c14cb53b51b51)", "0.66", true},
	  {"Yosys 0.66+12 (git sha1 0123abc, g++ 14.2.0 -fPIC -O3)", "0.66", true},
	  {"Yosys 0.67 (git sha1 0123abc)", "0.67", false},
	  {"Yosys 0.6 (git sha1 0123abc)", "0.6", false},
	  {"Yosys 1.66", "1.66", false},
	  {"Yosys 0.660", "0.660", false},
	  {"Yosys", "", false},
	  {"Yosys 0.", "", false},
	  {"0.66", "", false},
	  {"", "", false},
	};
	for (const Case &c : cases) {
		check("minor_version_of(" + shown(c.version_text) + ")",
		      shown(QlxHostVersion::minor_version_of(c.version_text)), shown(c.minor_version));
		check("is_tested(" + shown(c.version_text) + ")", shown(QlxHostVersion::is_tested(c.version_text)),
		      shown(c.tested));
	}
}

} // namespace

int main()
{
	matches_instance_cases();
	port_bits_cases();
	key_table_cases();
	yosys_script_cases();
	file_list_cases();
	rule_cases();
	module_headers_cases();
	host_version_cases();
	std::cout << passed << " passed, " << failed << " failed\n";
	return failed == 0 ? 0 : 1;
}
