// report_unconnected_ports: the first command. Lints a Verilog or
// SystemVerilog design for unconnected ports, as the design is built: runs
// it through Yosys and qlx_unconnected_ports (the flow of flow_script.h),
// keeps Yosys's warnings in a file, and hands the reports to the report
// program, which prints a message for each finding.
//
// It runs where Yosys 0.66 or newer is on PATH (scripts/host sees to that),
// and loads the plug-in and runs the report program that were built beside
// it.

#include "flow/build_check.h"
#include "flow/flow_script.h"
#include "flow/module_headers.h"
#include "utils/file_utils.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <iostream>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>

extern char **environ;

namespace {

using namespace flow;

const char *const me = "report_unconnected_ports";

// The help, around its list of the rules (rules_help).
const char *const help_head = R"(usage: scripts/report_unconnected_ports [OPTION...] [FILE...]

Without arguments it works on the bundled example, examples/example.v. Files
ending in .sv are read as SystemVerilog, by slang's front end; relative
paths are taken from the current folder, above it too.

By default it reports, in one Yosys run, each module's own ports with the
hierarchy kept (each module once, and once per set of parameters), and the
ports, the top's and every instance's, that are unconnected only once the
design is flattened, with the ports on their nets down to where they end:
  read_verilog [-sv] FILE... (or read_slang -f DIR/slang.f, its
  arguments in a file); qlx_unconnected_ports -netlist (the modules
  as read, for the parameters' defaults); hierarchy -top MODULE (or
  -auto-top); proc_clean; proc_rmdead (not proc: the command counts
  processes as proc lowers them); qlx_unconnected_ports
  -as-flattened -json -text -instances -hierarchy (DIR/hierarchy: each
  module's own ports, and their netlist; DIR: the top as flatten would
  make it, worked out through the hierarchy, flattened only where flatten
  would keep some of it)
and qlx_unconnected_ports_lint reads the reports and the netlists.

The design, as it is built (the forms of Verilator and other EDA tools):
  -top MODULE          the top module (by default Yosys finds it); also
                       --top-module MODULE
  -DNAME[=VALUE]       define a macro, as `define does; also +define+NAME[=VALUE]
                       (the waivers in the source follow it too)
  -IDIR, -I DIR        look for `include files in DIR too; also +incdir+DIR
  -GNAME=VALUE         set the top's parameter NAME to VALUE, a Verilog
                       constant (8, 'h10, 4'b1010, "text"); needs -top
  -sv                  read every file as SystemVerilog
  -frontend slang|verilog
                       the front end that reads the design: slang's
                       (read_slang, built the first time a design needs it)
                       or Yosys's own (read_verilog); by default slang's
                       where a file ends in .sv or -sv is given
  -y DIR               a library folder: a module NAME that no file defines
                       is read from DIR/NAME.v or DIR/NAME.sv (or NAME with
                       an extension of +libext+EXT[+EXT...], through slang's
                       front end); DIR is an include folder too
  -v FILE              a library file: its modules are read only where the
                       design uses them, and are no tops
  -f FILE, -F FILE     read files and these options from the file list FILE:
                       blanks or line breaks between them, // and /* */
                       comments; as Verilator reads them, paths in a -f list
                       are relative to the current folder, in a -F list to
                       the list's own folder (a regular file or a pipe, of
                       at most 64 MiB; lists nest at most 64 deep)
  -Wall, -Wno-fatal, -Wno-CODE, -Werror-CODE, --timing, --lint-only...
                       Verilator's options that change nothing of the
                       design as built: passed over, and named in a note
The lint:
  -outputdir DIR       where the reports, the flow and Yosys's warnings go (default
                       .tovad/flawscout), made when missing
  -flattened-only      the flattened top alone: read, hierarchy, the
                       passes above, the command -as-flattened
  -table               print the text report (the flattened top's) too
  -yosys-warnings      print Yosys's own warnings (always in
                       DIR/yosys_warnings.txt)
  -Wno-RULE            turn RULE off: one of these rules, or a name of
                       Verilator's beside it, which turns off each rule
                       that it stands beside:
)";

const char *const help_tail = R"(  -assert              fail (exit status 1) when a finding is not accepted
  -baseline FILE       accept the findings that FILE lists
  -strict-baseline     with -assert, fail on stale baseline entries too, and
                       on the waivers in the source that notes name
  -write-baseline FILE write the findings to FILE as a baseline
  -sarif FILE          write the findings that are printed to FILE as a
                       SARIF 2.1.0 log, for code scanning
  -print-flow          print the Yosys script of the flow, and run nothing
  -h, --help           this text
(see qlx_unconnected_ports_lint -h for the messages, the rules, the
waivers in the source and the baseline).

Exit status:
  0  the findings are printed (without -assert), or -assert passed
  1  -assert, and a finding is not accepted
  2  a usage error, a build or Yosys run that failed, or a report or
     baseline that cannot be read
)";

// The rules, from the report program's rule table, each with Verilator's
// names.
std::string rules_help()
{
	std::string text;
	for (const lint::RuleFacts &facts : lint::rule_table)
		text += "                         " + lint::rule_with_verilator_names(facts) + "\n";
	return text;
}

[[noreturn]] void usage_error(const std::string &message)
{
	std::cerr << me << ": " << message << "\n"
	          << "usage: scripts/" << me << " [OPTION...] [FILE...] (-h for help)\n";
	exit(2);
}

[[noreturn]] void fail(const std::string &message)
{
	std::cerr << me << ": " << message << "\n";
	exit(2);
}

// The clone's folder: where scripts/report_unconnected_ports says it is now
// (a clone may have moved since it was built), else where it was built.
std::string project_folder = QLX_SOURCE_DIR;

// Whether the host's Yosys reads SystemVerilog itself, as the build of the
// front end found (scripts/build_frontend): then nothing is loaded for it.
bool slang_is_built_in(const std::string &folder) { return access((folder + "/slang/builtin").c_str(), F_OK) == 0; }

// The folder that holds this program, where the plug-in and the report
// program were built beside it.
std::string own_folder()
{
	std::string path(4096, '\0');
	const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
	if (length <= 0 || size_t(length) >= path.size())
		fail("cannot find the folder of this program (/proc/self/exe)");
	path.resize(length);
	return path.substr(0, path.rfind('/'));
}

// The argument vector of `args`, for exec, valid while `args` is.
std::vector<char *> argv_of(const std::vector<std::string> &args)
{
	std::vector<char *> argv;
	for (const std::string &arg : args)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);
	return argv;
}

// A program started by start_capturing: its process, and the pipe from
// its standard output and error.
struct Started {
	pid_t pid;
	int output;
};

// Starts `args`, found on PATH, with its standard output and error into a
// pipe of this process's (or into /dev/null, where `quiet`).
Started start_capturing(const std::vector<std::string> &args, bool quiet = false)
{
	int pipe_fds[2];
	if (pipe(pipe_fds) != 0)
		fail(std::string("cannot make a pipe: ") + strerror(errno));
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (quiet) {
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_adddup2(&actions, 1, 2);
	} else {
		posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
		posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
	}
	posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
	posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
	std::vector<char *> argv = argv_of(args);
	pid_t pid;
	const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(pipe_fds[1]);
	if (spawned != 0) {
		close(pipe_fds[0]);
		fail("cannot run " + args[0] + ": " + strerror(spawned));
	}
	return {pid, pipe_fds[0]};
}

// Waits for a program that start_capturing started, and returns its exit
// status (2 where it did not exit by itself), with all it wrote in `said`.
int finish_capturing(const Started &started, std::string &said)
{
	char buffer[65536];
	for (;;) {
		const ssize_t n = read(started.output, buffer, sizeof buffer);
		if (n > 0)
			said.append(buffer, n);
		else if (n == 0 || errno != EINTR)
			break;
	}
	close(started.output);
	int status = 0;
	while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

// What Yosys said, sorted: its warnings, and the rest.
struct YosysOutput {
	std::string warnings, other;
	size_t warning_count = 0;
};

// Whether `line` begins a diagnostic of slang's, "FILE:LINE:COLUMN: KIND: ...".
bool is_slang_diagnostic(std::string_view line, std::string_view kind)
{
	const size_t at = line.find(": " + std::string(kind) + ": ");
	if (at == std::string_view::npos)
		return false;
	// ...:LINE:COLUMN just before it
	size_t i = at;
	for (int number = 0; number < 2; number++) {
		const size_t digits_end = i;
		while (i > 0 && isdigit((unsigned char)line[i - 1]))
			i--;
		if (i == digits_end || i == 0 || line[i - 1] != ':')
			return false;
		i--;
	}
	return i > 0;
}

// Sorts what Yosys said into its warnings and the rest. Yosys's warnings
// are lines, located ("file.v:41: Warning: ...") or not; the command's own,
// that cells of an unknown type hide ports, is shown too unless all
// warnings are (`all_shown`). slang's front end warns in diagnostics of
// several lines (the source line and a caret line after the first), some
// twice, which are kept once; its list of the tops and its count of errors
// where there are none say nothing that a lint shows.
YosysOutput sort_output(const std::string &said, bool all_shown)
{
	YosysOutput output;
	std::vector<std::string> slang_warnings;
	std::string *diagnostic = nullptr; // the slang warning being read
	bool in_tops = false;
	for (size_t at = 0; at < said.size();) {
		size_t end = said.find('\n', at);
		if (end == std::string::npos)
			end = said.size();
		const std::string_view line(said.data() + at, end - at);
		at = end + 1;
		const bool slang_note = is_slang_diagnostic(line, "note");
		const bool tops = line == "Top level design units:";
		const bool succeeded = line.substr(0, 17) == "Build succeeded: ";
		if (diagnostic != nullptr && !line.empty() && !slang_note && !tops && !succeeded &&
		    !is_slang_diagnostic(line, "warning") && !is_slang_diagnostic(line, "error") &&
		    line.substr(0, 13) != "Build failed:" && line.find(": Warning: ") == std::string_view::npos) {
			diagnostic->append(line).append("\n");
			continue;
		}
		diagnostic = nullptr;
		if (in_tops && line.substr(0, 4) == "    ")
			continue;
		in_tops = tops;
		if (tops || succeeded)
			continue;
		if (line.substr(0, 9) == "Warning: " || line.find(": Warning: ") != std::string_view::npos) {
			output.warnings.append(line).append("\n");
			output.warning_count++;
			if (line.find("Unknown cell type `") != std::string_view::npos && !all_shown)
				std::cerr << line << "\n";
		} else if (is_slang_diagnostic(line, "warning") || (slang_note && !slang_warnings.empty())) {
			// (a note belongs to the warning before it)
			if (slang_note)
				slang_warnings.back().append(line).append("\n");
			else
				slang_warnings.emplace_back(line).append("\n");
			diagnostic = &slang_warnings.back();
		} else {
			output.other.append(line).append("\n");
		}
	}
	std::sort(slang_warnings.begin(), slang_warnings.end());
	slang_warnings.erase(std::unique(slang_warnings.begin(), slang_warnings.end()), slang_warnings.end());
	for (const std::string &warning : slang_warnings) {
		output.warnings += warning;
		output.warning_count++;
	}
	return output;
}

// The files that the flow writes into the output folder, but for its lock.
std::vector<std::string> reports_of(const FlowOptions &options)
{
	const std::string &dir = options.output_dir;
	std::vector<std::string> reports;
	for (const char *name : {"flow.ys", "slang.f", "yosys_warnings.txt", "unconnected_ports.json", "unconnected_ports.txt",
	                         "unconnected_instance_ports.json", "design.json", "defaults.json", "hierarchy/unconnected_ports.json",
	                         "hierarchy/design.json", "hierarchy/defaults.json"})
		reports.push_back(dir + "/" + name);
	return reports;
}

// The files that the report program writes, as the lint's options name
// them: each option (-sarif, -write-baseline) with its file. (A -baseline
// file is read, and its name is no option.)
std::vector<std::pair<std::string, std::string>> lint_outputs_of(const FlowOptions &options)
{
	std::vector<std::pair<std::string, std::string>> outputs;
	const std::vector<std::string> &args = options.lint_options;
	for (size_t i = 0; i + 1 < args.size(); i++)
		if (args[i] == "-sarif" || args[i] == "-write-baseline") {
			outputs.push_back({args[i], args[i + 1]});
			i++;
		} else if (args[i] == "-baseline") {
			i++;
		}
	return outputs;
}

void write_or_fail(const std::string &path, std::string_view content)
{
	const std::string reason = write_file(path, content);
	if (!reason.empty())
		fail("cannot write " + path + ": " + reason);
}

// A folder of this process's own, which no other user may change (made
// 0700 in the folder for temporary files, /tmp where TMPDIR names none,
// whose sticky bit keeps others from renaming it), for the files that
// Yosys reads; removed before the report program runs, and by the system's
// cleaning of that folder where the run is killed.
struct PrivateFolder {
	std::string path;

	PrivateFolder()
	{
		const char *tmp = getenv("TMPDIR");
		std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/qlx_unconnected_ports.XXXXXX";
		if (mkdtemp(pattern.data()) == nullptr)
			fail("cannot make a folder for temporary files in " + pattern.substr(0, pattern.rfind('/')) + ": " +
			     strerror(errno));
		path = pattern;
	}

	// Writes `content` as the file `name` in the folder; returns its path.
	std::string file(const std::string &name, std::string_view content)
	{
		const std::string file_path = path + "/" + name;
		write_or_fail(file_path, content);
		names.push_back(file_path);
		return file_path;
	}

	void remove()
	{
		for (const std::string &name : names)
			unlink(name.c_str());
		rmdir(path.c_str());
	}

private:
	std::vector<std::string> names;
};

int run(FlowOptions options)
{
	// The bundled example only for a command line that says nothing: a run
	// that was given options or file lists but no file is an error, lest a
	// gate pass on the example.
	if (options.files.empty() && !options.no_arguments)
		usage_error(!options.lists.empty() ? "no design file given: the file lists name none"
		                                    : "no design file given");
	if (options.files.empty()) {
		const std::string example = project_folder + "/examples/example.v";
		std::cerr << me << ": no files given: linting the bundled example, " << example << "\n";
		options.files.push_back(example);
		options.top = "example";
	}
	// The flow as it stays beside the reports, for a user to run again.
	const std::string recorded_script = flow_script(options, slang_command_file_path(options));
	const std::string slang_arguments = options.frontend == "slang" ? slang_command_file(options) : "";
	if (options.print_flow) {
		std::cout << recorded_script;
		if (!slang_arguments.empty()) {
			std::cout << "# " << slang_command_file_path(options) << ", read_slang's arguments:\n";
			for (size_t at = 0; at < slang_arguments.size();) {
				const size_t end = slang_arguments.find('\n', at);
				std::cout << "#   " << slang_arguments.substr(at, end - at) << "\n";
				at = end + 1;
			}
		}
		return 0;
	}
	// Each design file is a file that can be read, before anything is
	// written: not a folder, and not a FIFO or a device, which Yosys would
	// wait on or read without end.
	for (const std::string &file : options.files) {
		const std::string reason = regular_file_reason(file);
		if (!reason.empty())
			fail("cannot read the design file " + file + ": " + reason);
	}
	// The lint's outputs are never the design's own files: an output named
	// where a file was meant (-sarif my.v my.v) is refused, not written.
	const std::vector<std::pair<std::string, std::string>> lint_outputs = lint_outputs_of(options);
	for (const auto &[option, output] : lint_outputs) {
		for (const std::string &file : options.files)
			if (same_file(output, file))
				usage_error(option + " " + output + " is a file of the design: it would be lost");
		for (const std::string &list : options.lists)
			if (same_file(output, list))
				usage_error(option + " " + output + " is the design's file list " + list + ": it would be lost");
	}

	// No output where another user could turn the writing of it to a file
	// of that user's choosing.
	std::vector<std::string> outputs = {options.output_dir};
	for (const auto &[option, output] : lint_outputs)
		outputs.push_back(output);
	for (const std::string &output : outputs) {
		const std::string unsafe = unsafe_output_reason(output);
		if (!unsafe.empty())
			fail("refusing to write " + output + ": " + unsafe + " (an output there could be turned to another file)");
	}

	const std::string &dir = options.output_dir;
	std::string reason = make_folders(options.flattened_only ? dir : dir + "/hierarchy");
	if (!reason.empty())
		fail("cannot make the folder " + (options.flattened_only ? dir : dir + "/hierarchy") + ": " + reason);
	// One run at a time in a folder, to the end of the report program's,
	// which inherits the lock: another run into it waits, and each prints
	// its own findings.
	const std::string lock_path = dir + "/.lock";
	const int lock = open(lock_path.c_str(), O_RDWR | O_CREAT, 0666);
	if (lock < 0)
		fail("cannot open " + lock_path + ": " + strerror(errno));
	if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
		std::cerr << me << ": waiting for another run into " << dir << "\n";
		while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
		}
	}
	// The reports of an earlier run go first, so that a run that is killed
	// or fails leaves none of them to be taken for its own.
	for (const std::string &report : reports_of(options)) {
		if (unlink(report.c_str()) != 0 && errno != ENOENT)
			fail("cannot remove the earlier " + report + ": " + strerror(errno));
	}
	// The flow stays beside the reports. Yosys reads it, and slang's front
	// end its arguments, from files of this process's own, which no other
	// user can change between their writing and their reading, as one who
	// may write the output folder could change those there.
	write_or_fail(dir + "/flow.ys", recorded_script);
	PrivateFolder own;
	std::string script = recorded_script;
	if (!slang_arguments.empty()) {
		write_or_fail(slang_command_file_path(options), slang_arguments);
		script = flow_script(options, own.file("slang.f", slang_arguments));
	}
	const std::string script_path = own.file("flow.ys", script);

	// Yosys, quiet, says only its warnings and errors: the warnings go to a
	// file of their own; all else shows, its errors among it, and an error
	// ends the run. The front end that the build made is loaded too.
	const std::string folder = own_folder();
	std::vector<std::string> yosys = {"yosys", "-q", "-m", folder + "/qlx_unconnected_ports.so"};
	if (options.frontend == "slang" && !slang_is_built_in(folder))
		yosys.insert(yosys.end(), {"-m", folder + "/slang/slang.so"});
	yosys.insert(yosys.end(), {"-s", script_path});
	// The defaults of the parameters, where the modules are read without
	// being elaborated: from their headers, by another Yosys at the same
	// time. Where that fails (a header that needs what the rest of its
	// module holds), a parameter set is named by what its identifier says.
	std::optional<Started> defaults_run;
	if (reads_deferred(options)) {
		std::vector<std::string> header_files;
		for (bool sv : {false, true}) {
			std::string headers;
			for (const std::string &file : options.files)
				if ((options.all_sv || is_systemverilog(file)) == sv) {
					std::string text;
					if (read_file(file, text).empty())
						headers += module_headers(text);
				}
			if (!headers.empty())
				header_files.push_back(own.file(sv ? "headers.sv" : "headers.v", headers));
		}
		if (!header_files.empty())
			defaults_run = start_capturing({"yosys", "-q", "-m", folder + "/qlx_unconnected_ports.so", "-s",
			                                own.file("defaults.ys", defaults_script(options, header_files))},
			                               true);
	}
	std::string said;
	const int status = finish_capturing(start_capturing(yosys), said);
	std::string defaults_said;
	const bool defaults_read = defaults_run && finish_capturing(*defaults_run, defaults_said) == 0;
	own.remove();
	YosysOutput output = sort_output(said, options.yosys_warnings);
	const std::string &warnings = output.warnings;
	const size_t warning_count = output.warning_count;
	const std::string warnings_path = dir + "/yosys_warnings.txt";
	write_or_fail(warnings_path, warnings);
	std::string &other = output.other;
	if (other.find_first_not_of('\n') != std::string::npos) {
		while (other.size() >= 2 && other[other.size() - 2] == '\n')
			other.pop_back();
		std::cerr << other;
	}
	if (status != 0) {
		// slang refuses some legal Verilog that Yosys's own front end takes.
		if (options.frontend == "slang" && other.find("is not supported after previous blocking assignment") != std::string::npos)
			std::cerr << me << ": slang's front end read the design ("
			          << (options.frontend_given ? "-frontend slang" : "it holds SystemVerilog")
			          << "), and it refuses a variable that one block assigns with both = and <=, which is legal "
			             "Verilog: -frontend verilog reads the design with Yosys's own front end, which takes it\n";
		return 2;
	}
	if (warning_count != 0) {
		if (options.yosys_warnings)
			std::cerr << warnings;
		else
			std::cerr << me << ": Yosys gave " << warning_count << (warning_count == 1 ? " warning" : " warnings")
			          << ", in " << warnings_path << " (-yosys-warnings prints them)\n";
	}

	if (options.table) {
		std::ifstream table(dir + "/unconnected_ports.txt", std::ios::binary);
		std::cout << table.rdbuf() << "\n";
	}
	if (!std::cout.flush())
		fail(std::string("cannot write the table: ") + strerror(errno));

	std::vector<std::string> args = {folder + "/qlx_unconnected_ports_lint"};
	args.insert(args.end(), options.lint_options.begin(), options.lint_options.end());
	// The waivers in the source are read with the macros that the design
	// was read with.
	for (const std::string &macro : front_end_macros(options))
		args.insert(args.end(), {"-D", macro});
	for (const std::string &define : options.defines)
		args.insert(args.end(), {"-D", define});
	if (options.flattened_only)
		args.insert(args.end(), {dir + "/unconnected_ports.json", "-design", dir + "/design.json"});
	else
		args.insert(args.end(), {dir + "/hierarchy/unconnected_ports.json", "-flattened", dir + "/unconnected_ports.json",
		                         "-instances", dir + "/unconnected_instance_ports.json", "-design",
		                         dir + "/hierarchy/design.json"});
	if (!reads_deferred(options) || defaults_read)
		args.insert(args.end(), {"-defaults", defaults_netlist(options)});
	if (options.top.empty())
		args.push_back("-auto-top");
	std::vector<char *> argv = argv_of(args);
	execv(argv[0], argv.data());
	fail("cannot run " + args[0] + ": " + strerror(errno));
}

} // namespace

// The exit status that tells scripts/report_unconnected_ports that this
// build's sources changed, and that nothing else was done: it then judges
// them by content, and builds where it must (see build_check.h).
const int build_is_stale = 75;
// ...and that the design needs the SystemVerilog front end, which is not
// built yet, or was built from other sources: the script builds it.
const int frontend_is_needed = 76;

int main(int argc, char **argv)
{
	// Set by scripts/report_unconnected_ports: the project folder and its
	// sources.
	const char *project_variable = getenv("QLX_BUILD_CHECK");
	const char *sources = getenv("QLX_BUILD_SOURCES");
	const std::string project = project_variable != nullptr && sources != nullptr ? project_variable : "";
	if (!project.empty()) {
		if (!sources_as_recorded(project, sources, own_folder() + "/sources.sorted_stat"))
			return build_is_stale;
		project_folder = project;
		unsetenv("QLX_BUILD_CHECK");
		unsetenv("QLX_BUILD_SOURCES");
	}
	FlowOptions options;
	try {
		options = parse_flow_options(std::vector<std::string>(argv + 1, argv + argc));
	} catch (const UsageError &error) {
		usage_error(error.message);
	}
	if (options.help) {
		std::cout << help_head << rules_help() << help_tail;
		return 0;
	}
	// The front end that the design needs, built from the sources as they
	// are (where the script says where they are).
	if (options.frontend == "slang" && !options.print_flow && !options.files.empty()) {
		const std::string folder = own_folder() + "/slang";
		const bool built = slang_is_built_in(own_folder()) || access((folder + "/slang.so").c_str(), F_OK) == 0;
		if (!built || (!project.empty() && !sources_as_recorded(project, "frontend", folder + "/sources.sorted_stat"))) {
			if (!project.empty())
				return frontend_is_needed;
			fail("the SystemVerilog front end is not built in " + folder + ": scripts/build_frontend " + folder +
			     " builds it (scripts/report_unconnected_ports does so by itself)");
		}
	}
	// (Said once, where the script runs this program again after a build.)
	if (!options.passed_over.empty()) {
		std::cerr << me << ": passed over, as the design is built the same without them:";
		for (const std::string &option : options.passed_over)
			std::cerr << " " << option;
		std::cerr << "\n";
	}
	return run(std::move(options));
}
