// The Yosys script of the first command's flow: the design read as the
// options say, then each module's own ports with the hierarchy kept, and
// the top's and its instances' once flattened, each report with a netlist
// in write_json's form of its ports and instances.
#pragma once

#include "flow/flow_options.h"

namespace {
namespace flow {

inline bool ends_with(const std::string &text, const std::string &end)
{
	return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A design file's name as Yosys's script reads it back unchanged. It stands
// in double quotes, which the reader removes (the name may hold blanks and
// semicolons, and start with "-"). Yosys then takes it for a glob, whose
// "\", "*", "?" and "[" stand for themselves only escaped, and rewrites a
// name that starts with "+/" (its share folder) or "~/" (the home folder),
// which "./" keeps as they are.
inline std::string yosys_file_name(const std::string &path)
{
	std::string name = "\"";
	if (path.compare(0, 2, "+/") == 0 || path.compare(0, 2, "~/") == 0)
		name += "./";
	for (char c : path) {
		if (c == '\\' || c == '*' || c == '?' || c == '[')
			name += '\\';
		name += c;
	}
	return name + "\"";
}

// Ends a line of the script. A line that ends in a backslash would go on
// into the next one: it ends in a blank instead (a value may end in one,
// -DROOT=C:\sim\ say).
inline void end_line(std::string &script)
{
	if (!script.empty() && script.back() == '\\')
		script += ' ';
	script += '\n';
}

// The netlist of the modules as read, before hierarchy: the defaults of
// their parameters, and which modules are tops.
inline std::string defaults_netlist(const FlowOptions &options)
{
	return options.output_dir + (options.flattened_only ? "/defaults.json" : "/hierarchy/defaults.json");
}

// The script, one command a line. File names are as yosys_file_name makes
// them; every other argument is plain (no blank, no control character, no
// ";" at its end, no "#" or double quote at its start), which
// parse_flow_options made sure of.
inline std::string flow_script(const FlowOptions &options)
{
	std::string script;
	if (!options.defines.empty() || !options.include_dirs.empty()) {
		script += "verilog_defaults -add";
		for (const std::string &define : options.defines)
			script += " -D" + define;
		for (const std::string &dir : options.include_dirs)
			script += " -I" + dir;
		end_line(script);
	}
	// With parameters for the top, the modules are read without being
	// elaborated (-defer), so that the top is elaborated once, with them, and
	// never with defaults that the design may not build with (a memory file
	// that is not there, say).
	const bool defer = !options.parameters.empty();
	for (const std::string &file : options.files) {
		const bool sv = options.all_sv || ends_with(file, ".sv");
		script += std::string("read_verilog ") + (defer ? "-defer " : "") + (sv ? "-sv " : "") + yosys_file_name(file);
		end_line(script);
	}
	if (defer) {
		script += "chparam";
		for (const Parameter &parameter : options.parameters)
			script += " -set " + parameter.name + " " + parameter.value;
		script += " $abstract\\" + options.top;
		end_line(script);
	}
	// The modules as read, with the defaults of their parameters, by which
	// a parameter set is named (read -defer, they are not elaborated yet).
	const std::string &dir = options.output_dir;
	if (!defer)
		script += "qlx_unconnected_ports -netlist " + defaults_netlist(options) + "\n";
	script += options.top.empty() ? "hierarchy -auto-top" : "hierarchy -top " + options.top;
	end_line(script);
	// Not proc, whose multiplexers cost far more than the rest of the flow
	// (the command counts processes as proc lowers them, and drops the
	// assignments that a later one overrides, as proc_prune would): only
	// its passes that drop what proc would never lower (empty switches,
	// dead cases), which cost next to nothing.
	script += "proc_clean\n"
	          "proc_rmdead\n";
	// Each module's own ports with the hierarchy kept, and the top as
	// flatten would make it, worked out through the hierarchy, both from
	// one walk of the modules (the command flattens only a design whose
	// hierarchy flatten would partly keep, after the modules' report), each
	// report with a netlist of its modules and their instances (which
	// write_json would not write while processes remain); the flattened
	// view's netlist only where the hierarchy's is not written, which names
	// every instance that it would.
	script += "qlx_unconnected_ports -as-flattened -json -text ";
	if (options.flattened_only)
		script += "-netlist " + dir + "/design.json -outputdir " + dir;
	else
		script += "-instances -outputdir " + dir + " -hierarchy " + dir + "/hierarchy";
	end_line(script);
	return script;
}

} // namespace flow
} // namespace
