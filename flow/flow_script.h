// The Yosys script of the first command's flow: the design read as the
// options say, then each module's own ports with the hierarchy kept, and
// the top's and its instances' once flattened, each report with a netlist
// in write_json's form of its ports and instances.
#pragma once

#include "flow/flow_options.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

namespace {
namespace flow {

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

// A library folder as hierarchy -libdir reads it back unchanged: plain, as
// parse_flow_options made sure of, and kept from Yosys's rewriting of a
// path that starts with "+/" or "~/" (which the file that it finds there
// would undergo).
inline std::string yosys_folder_name(const std::string &path)
{
	return path.compare(0, 2, "+/") == 0 || path.compare(0, 2, "~/") == 0 ? "./" + path : path;
}

// The attribute that the modules of library files (-v) carry: they are no
// tops, to hierarchy -auto-top and to the report program.
const char *const library_attribute = "qlx_library";

// Ends a line of the script. A line that ends in a backslash would go on
// into the next one: it ends in a blank instead (a value may end in one,
// -DROOT=C:\sim\ say).
inline void end_line(std::string &script)
{
	if (!script.empty() && script.back() == '\\')
		script += ' ';
	script += '\n';
}

// Whether Yosys's own front end reads the modules without elaborating them
// (-defer): where the top is known, so that hierarchy elaborates each
// module once for each set of parameters that an instance uses, and never
// with defaults that no instance uses (which may cost as much as the rest:
// constant functions), nor that the design may not build with (a memory
// file that is not there, say). The parameters of the top (-G) are set on
// it first.
inline bool reads_deferred(const FlowOptions &options) { return options.frontend != "slang" && !options.top.empty(); }

// The netlist of the modules as read, before hierarchy: the defaults of
// their parameters, and which modules are tops.
inline std::string defaults_netlist(const FlowOptions &options)
{
	return options.output_dir + (options.flattened_only ? "/defaults.json" : "/hierarchy/defaults.json");
}

// The Yosys script that reads the headers of the design's modules
// (`header_files`, module_headers's), with the design's defines and
// include folders, and writes their netlist: the defaults of their
// parameters, where the modules are read without being elaborated.
inline std::string defaults_script(const FlowOptions &options, const std::vector<std::string> &header_files)
{
	std::string script;
	for (const std::string &file : header_files) {
		// (-noblackbox: a module of its header alone is empty, which Yosys
		// would take for a box's and leave out)
		script += "read_verilog -noblackbox";
		if (file.size() > 3 && file.compare(file.size() - 3, 3, ".sv") == 0)
			script += " -sv";
		for (const std::string &define : options.defines)
			script += " -D" + define;
		for (const std::string &dir : options.include_dirs)
			script += " -I" + dir;
		script += " " + yosys_file_name(file);
		end_line(script);
	}
	script += "qlx_unconnected_ports -netlist " + defaults_netlist(options);
	end_line(script);
	return script;
}


// An argument as slang's command files read it back unchanged: in single
// quotes, which keep every character but a single quote, and those outside
// them, escaped ('it'\''s'). (Outside quotes, slang expands "$NAME" and
// takes "#" for a comment.)
inline std::string slang_quoted(const std::string &text)
{
	std::string quoted = "'";
	for (char c : text) {
		if (c == '\'')
			quoted += "'\\''";
		else
			quoted += c;
	}
	return quoted + "'";
}

// `path` made absolute and its symbolic links resolved, as slang names the
// files it reads; as it stands, made absolute, where it is not there.
inline std::string canonical_path(const std::string &path)
{
	char resolved[PATH_MAX];
	if (realpath(path.c_str(), resolved) != nullptr)
		return resolved;
	return normal_path(!path.empty() && path[0] == '/' ? path : current_folder() + "/" + path);
}

// The arguments of read_slang, one a line, as a command file that it reads
// (-f): the design's files and options as read_verilog takes them, so
// that both front ends read the same design.
//   --single-unit              the files are one compilation unit: a file's
//                              `define reaches the files after it
//   --allow-use-before-declare a net used before its declaration, which
//                              Verilog tools take
//   --best-effort-hierarchy    a module per instance, where slang can keep
//                              one (else it dissolves the instance into its
//                              parent), but one for the instances whose
//   --disable-instance-caching=false
//                              parameters and connections slang finds the
//                              same, as Yosys makes one module of a set of
//                              parameters
//   --ignore-unknown-modules   an instance of a module that no file has
//                              stays a cell of an unknown type
//   --no-proc                  processes stay as they are, as the command
//                              counts them
//   --ignore-timing            delays are passed over, and
//   --ignore-initial           initial blocks, as read_verilog does for
//                              what they drive
//   --libraries-inherit-macros library files see the `defines of the
//                              design's files, as they do in one Verilog
//                              run of the files and then the libraries
// A Verilog file (not .sv, without -sv) keeps Verilog-2005's keywords, as
// do the Verilog files and headers (.v, .vh) of its folder and the include
// folders, which it may include, and of the library folders: slang matches
// such a pattern against a file's absolute path.
inline std::string slang_command_file(const FlowOptions &options)
{
	std::string text;
	auto add = [&](std::initializer_list<std::string> args) {
		const char *separator = "";
		for (const std::string &arg : args) {
			text += separator + slang_quoted(arg);
			separator = " ";
		}
		text += '\n';
	};
	for (const char *option : {"--single-unit", "--allow-use-before-declare", "--best-effort-hierarchy",
	                           "--disable-instance-caching=false", "--ignore-unknown-modules", "--no-proc",
	                           "--ignore-timing", "--ignore-initial", "--libraries-inherit-macros"})
		add({option});
	for (const std::string &define : options.defines)
		add({"-D", define});
	for (const std::string &dir : options.include_dirs)
		add({"-I", dir});
	for (const std::string &dir : options.library_dirs)
		add({"-y", dir});
	for (const std::string &extension : options.library_extensions)
		add({"--libext", extension});
	if (!options.top.empty())
		add({"--top", options.top});
	for (const Parameter &parameter : options.parameters)
		add({"-G", parameter.name + "=" + parameter.value});
	if (!options.all_sv) {
		// (a "," would part two patterns: "?" matches it)
		auto keywords_2005 = [&](std::string pattern) {
			for (char &c : pattern)
				if (c == ',')
					c = '?';
			add({"--map-keyword-version", "1364-2005+" + pattern});
		};
		std::vector<std::string> folders;
		for (const auto *files : {&options.files, &options.library_files})
			for (const std::string &file : *files)
				if (!is_systemverilog(file)) {
					const std::string path = canonical_path(file);
					folders.push_back(path.substr(0, path.rfind('/')));
				}
		for (const std::string &dir : options.library_dirs)
			folders.push_back(canonical_path(dir));
		if (!folders.empty())
			for (const std::string &dir : options.include_dirs)
				folders.push_back(canonical_path(dir));
		// In the order given, each folder once: a sorted order would hang
		// on where the design lies, so the same command would not give the
		// same file in two places.
		std::set<std::string> seen;
		for (const std::string &folder : folders)
			if (seen.insert(folder).second) {
				keywords_2005(folder + "/*.v");
				keywords_2005(folder + "/*.vh");
			}
	}
	for (const std::string &file : options.files)
		add({file});
	for (const std::string &file : options.library_files)
		add({"-v", file});
	return text;
}

// The macros that the front end defines by itself, as the design's
// conditionals see them: read_verilog's SYNTHESIS and YOSYS; yosys-slang's
// SYNTHESIS and slang's built-in ones.
inline std::vector<std::string> front_end_macros(const FlowOptions &options)
{
	if (options.frontend != "slang")
		return {"SYNTHESIS", "YOSYS"};
	return {"SYNTHESIS", "__slang__", "__slang_major__", "__slang_minor__", "__FILE__", "__LINE__",
	        "SV_COV_START", "SV_COV_STOP", "SV_COV_RESET", "SV_COV_CHECK", "SV_COV_MODULE", "SV_COV_HIER",
	        "SV_COV_ASSERTION", "SV_COV_FSM_STATE", "SV_COV_STATEMENT", "SV_COV_TOGGLE", "SV_COV_OVERFLOW",
	        "SV_COV_ERROR", "SV_COV_NOCOV", "SV_COV_OK", "SV_COV_PARTIAL"};
}

// The path of read_slang's command file, beside the reports.
inline std::string slang_command_file_path(const FlowOptions &options) { return options.output_dir + "/slang.f"; }

// The script, one command a line. File names are as yosys_file_name makes
// them; every other argument is plain (no blank, no control character, no
// ";" at its end, no "#" or double quote at its start), which
// parse_flow_options made sure of. slang's front end reads its arguments
// from its command file (slang_command_file), at `slang_file`: by default
// the one beside the reports, which a user may run the script with again.
inline std::string flow_script(const FlowOptions &options, const std::string &slang_file)
{
	std::string script;
	bool defer = false;
	if (options.frontend == "slang") {
		script += "read_slang -f " + slang_file;
		end_line(script);
	} else {
		if (!options.defines.empty() || !options.include_dirs.empty()) {
			script += "verilog_defaults -add";
			for (const std::string &define : options.defines)
				script += " -D" + define;
			for (const std::string &dir : options.include_dirs)
				script += " -I" + dir;
			end_line(script);
		}
		defer = reads_deferred(options);
		// The library files after the design's, as Verilator reads them: a
		// module that the design defines, or an earlier library file, is
		// kept (-nooverwrite), and the others are marked as the library's.
		const std::string library = std::string("-nooverwrite -setattr ") + library_attribute + " ";
		for (const auto &[files, options_of_file] :
		     {std::pair{&options.files, std::string()}, std::pair{&options.library_files, library}})
			for (const std::string &file : *files) {
				const bool sv = options.all_sv || is_systemverilog(file);
				script += std::string("read_verilog ") + (defer ? "-defer " : "") + options_of_file + (sv ? "-sv " : "") +
				          yosys_file_name(file);
				end_line(script);
			}
		if (!options.parameters.empty()) {
			script += "chparam";
			for (const Parameter &parameter : options.parameters)
				script += " -set " + parameter.name + " " + parameter.value;
			script += " $abstract\\" + options.top;
			end_line(script);
		}
	}
	// The modules as read, with the defaults of their parameters, by which
	// a parameter set is named (read -defer, they are not elaborated yet),
	// and which of them are tops (not the library's, which it marks).
	const std::string &dir = options.output_dir;
	if (!defer)
		script += "qlx_unconnected_ports -netlist " + defaults_netlist(options) + "\n";
	// hierarchy -auto-top chooses the top among the selected modules: not
	// the library's, which it then drops with every other module unused.
	const bool choose_top = options.top.empty() && options.frontend != "slang" && !options.library_files.empty();
	if (choose_top)
		script += std::string("select A:") + library_attribute + " %n\n";
	script += options.top.empty() ? "hierarchy -auto-top" : "hierarchy -top " + options.top;
	// A module that no file defines, from a library folder: NAME.v, or
	// NAME.sv as SystemVerilog (slang's front end searched them as it read).
	if (options.frontend != "slang")
		for (const std::string &folder : options.library_dirs)
			script += " -libdir " + yosys_folder_name(folder);
	end_line(script);
	if (choose_top)
		script += "select -clear\n";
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
