// qlx_unconnected_ports_lint: the findings of qlx_unconnected_ports' JSON
// reports, as a lint gives them: GNU-form messages that editors and CI logs
// read, a gate for CI (-assert) and a baseline of accepted findings.

#include "lint/baseline.h"
#include "lint/messages.h"
#include "lint/sarif.h"
#include "lint/waivers.h"
#include "utils/file_utils.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <tuple>

namespace {

using namespace lint;

const char *const program = "qlx_unconnected_ports_lint";

// The help, around its list of the rules (rules_help).
const char *const usage_head = R"(usage: qlx_unconnected_ports_lint [options] REPORT.json...

Reads the JSON reports of the Yosys command qlx_unconnected_ports
(`qlx_unconnected_ports -json`) and prints a message for each unconnected
port, in the form that compilers use, which editors and CI logs read:

    FILE:LINE:COLUMN: warning: MESSAGE [RULE]

A finding of a flattened kind (below) whose chain (-instances) ends at a
port with a known place is followed by a note there, for an editor to go to:

    FILE:LINE:COLUMN: note: 'b' of 'top.u1' is never read

FILE is relative to the current folder where the source file lies below it,
and absolute otherwise; a Windows path (C:\a.v, \\server\share\a.v) is
shown as it stands, and a backslash in any other path is a character of its
names. The bits are HDL indices, most significant first:
d[7:4], a[3:2,0]; a whole one-bit port is named alone.

MESSAGE, the text between "warning: " and " [RULE]" (a SARIF result's text
too), has at most 200 characters where its names allow: the path before it
does not count, as it depends on the folder the run starts in, not on the
finding. A longer one is shortened, in this order: a chain to its last
port, the instances to the first ('top.u1' and 3 more), the chain out
where the note names its end, then a parameter set's name to its first
parameters that fit (fifo (DEPTH=8, WIDTH=32, …)).
Names of ports and instances are never cut, and the whole name stays in
the baseline and the SARIF log.

)";

const char *const usage_tail = R"(A port is unconnected only once the design is flattened where what
connects it with the hierarchy kept are ports of instances that are
unconnected themselves.

Options:
    REPORT.json
        a report of a design with its hierarchy kept, or of any flow: its
        findings have the rules that are not of the flattened kinds
    -flattened REPORT.json
        the report of the same design once flattened: its findings that the
        other reports do not have get the flattened rules
    -instances FILE.json
        with -flattened, the instance ports of the same design flattened, as
        `qlx_unconnected_ports -instances` writes them: the ports of
        instances whose bits the other reports lack get the flattened rules,
        one finding for the instances of a module with the same bits, and
        the flattened findings name the ports on their net down to where it
        ends, and how many more it ends at where it fans out ("and 1 more")
    -design NETLIST.json
        a netlist that Yosys's write_json wrote (`select x:* t:$scopeinfo
        t:* t:$* %d t:$paramod*` then `write_json -selected` is enough): it
        names the instances of each module, also below modules that flatten
        kept, and says how many modules and ports were examined; a netlist
        that names no port fails the run, which then examined nothing
    -defaults NETLIST.json
        a netlist of the modules as read, before hierarchy (`select x:*`
        then `write_json -selected`): a parameterised module is named by the
        parameters whose values differ from their defaults, and one whose
        values all equal them is the plain module
    -auto-top
        the design's top was chosen by hierarchy -auto-top: fail where the
        -defaults netlist holds other top modules (that no module
        instantiates), which hierarchy then dropped unlinted
    -Wno-RULE
        turn RULE off: its findings are neither printed nor counted. RULE is
        one of the rules above, or a name of Verilator's beside them, which
        turns off each rule that it stands beside
    -D NAME[=VALUE], -DNAME[=VALUE]
        the design was read with the macro NAME defined: waivers in the
        source count only in the branches of `ifdef and `ifndef that the
        macros take. Give every macro that the front end had, from -D or
        +define+ and those that it defines itself (SYNTHESIS, say); the
        first command passes them
    -assert
        fail (exit status 1) when a finding is not accepted
    -baseline FILE
        accept the findings that FILE lists: they are counted, not printed,
        and do not fail -assert. Entries that match no finding are stale
    -strict-baseline
        with -assert, fail on stale baseline entries too, so that the
        baseline shrinks as the design is fixed, and on the waivers in the
        source that notes name (below)
    -write-baseline FILE
        write the findings to FILE as a baseline, one a line, sorted; the
        reasons and comments of the entries it keeps, from -baseline and
        from FILE itself where it exists, stay with them
    -sarif FILE
        write the findings that are printed (not those that the baseline
        accepts) to FILE as a SARIF 2.1.0 log, for code scanning (a FILE
        that is there must be a SARIF log, which it replaces): one result
        each, one rule per kind, located by the port's source range
        relative to %SRCROOT% (the current folder; the path percent-encoded
        as a URI's, back%5Cslash.v), fingerprinted by the
        finding's key; a finding waived in the source is a result with an
        inSource suppression
    -sarif-limit N
        at most N results in the SARIF log, the first ones (default 25000,
        the most that GitHub takes in one run); the log and the terminal say
        when some are left out
    -version
        the program's version
    -h, -help
        this text

Waivers in the source: a comment turns rules off from where it stands to
the end of its file, or to the comment that turns them on again, in
Verilator's form or in this program's:
    /* verilator lint_off UNUSEDSIGNAL */ ... /* verilator lint_on UNUSEDSIGNAL */
    // qlx_unconnected_ports lint_off unread-input
A rule's name waives that rule, and a name of Verilator's each rule that
it stands beside in the rules above; lint_save and lint_restore keep and
bring back what is off. A finding whose port is declared where its rule
is off is waived: counted, not printed, and it does not fail -assert. A
comment counts only in the text that the preprocessor keeps: the branches
of `ifdef, `ifndef, `elsif and `else that the macros of -D take, with those
that `define and `undef above it in its file define and undefine. The
reader follows no `include, and takes a macro that another file defines
(an included one, or one read before) for undefined: give it with -D.
A lint_off that waives no finding, or that no lint_on or lint_restore turns
on again before its file ends, gets a note:
    FILE:LINE:COLUMN: note: unused waiver, it waives no finding: ...
One above any code of its file (only comments and compiler directives
above it) waives the whole file on purpose: it gets a note only where it
waives nothing. A comment is judged only where none of its rules is off
(-Wno-) and the reports give one of its kinds (the flattened kinds come
with -flattened or -instances only), in the files that findings name.

A baseline is a text file, one accepted finding a line:
    RULE MODULE PORT BITS [REASON]
MODULE is the module's identifier, BITS "all" or the ranges of the
message's bits ([7:4,1]); names that hold blanks, quotes, backslashes or
"#" stand in double quotes. Lines starting with "#" are comments. MODULE
may also be an instance path, with "*" and "?" as globs (top.u1,
top.u_icache*): the line then accepts the finding in the instances that it
matches only, and the finding stands for its other instances.

Exit status:
    0   the findings are printed (without -assert), or -assert passed
    1   -assert, and a finding is not accepted
    2   a usage error, or an input that cannot be read: a report that is not
        JSON of the report's schema, a netlist that is not write_json's, a
        baseline line that does not parse, netlists that name no port;
        nothing is written then
)";

// The rules, from the rule table, each with Verilator's names and its
// summary.
std::string rules_help()
{
	std::string text = "Rules, each with Verilator's names for its findings:\n";
	for (const RuleFacts &facts : rule_table)
		text += "    " + rule_with_verilator_names(facts) + "\n        " + facts.summary + "\n";
	return text;
}

// Ends the run with an exit status, once said what there is to say: thrown,
// so that the files being written are dropped on the way out.
struct ExitStatus {
	int code;
};

[[noreturn]] void usage_error(const std::string &message)
{
	std::cerr << program << ": error: " << message << "\n"
	          << "usage: " << program << " [options] REPORT.json... (-h for help)\n";
	throw ExitStatus{2};
}

[[noreturn]] void input_error(const std::string &path, const std::string &message)
{
	std::cerr << program << ": error: " << path << ": " << message << "\n";
	throw ExitStatus{2};
}

struct Options {
	std::vector<std::string> reports;
	std::vector<std::string> flattened;
	std::vector<std::string> instances;
	std::vector<std::string> designs;
	std::vector<std::string> defaults;
	std::string baseline;
	std::string write_baseline;
	std::string sarif;
	size_t sarif_limit = 25000;
	bool assert_clean = false;
	bool strict_baseline = false;
	bool auto_top = false;
	RuleSet rules_off = 0;
	std::unordered_set<std::string> defined; // the macros that the design is read with (-D)
};

// Whether the file at `path` may be replaced by a SARIF log: it holds
// nothing, is no regular file (a pipe, /dev/stdout), or is a SARIF log
// itself, valid JSON whose object has a "version" of "2.1.0" and "runs".
// Anything else (a source file, a file list) would be lost.
bool replaceable_by_sarif(const std::string &path)
{
	struct stat entry;
	if (stat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode) || entry.st_size == 0)
		return true;
	try {
		const JsonText text = load_json_file(path);
		simdjson::dom::parser parser;
		simdjson::dom::object log;
		if (parser.parse(text).get(log))
			return false;
		std::string_view version;
		simdjson::dom::array runs;
		return !log["version"].get(version) && version == "2.1.0" && !log["runs"].get(runs);
	} catch (const InputError &) {
		return false;
	}
}

// An output of the run may not be one of its inputs, nor the other output:
// writing it would lose what the run reads or writes. A baseline rewritten
// in place (-write-baseline onto -baseline) is the exception.
void refuse_outputs_onto_inputs(const Options &options)
{
	std::vector<std::pair<std::string, std::string>> inputs; // (option, path)
	for (const std::string &path : options.reports)
		inputs.push_back({"a report", path});
	for (const std::string &path : options.flattened)
		inputs.push_back({"-flattened", path});
	for (const std::string &path : options.instances)
		inputs.push_back({"-instances", path});
	for (const std::string &path : options.designs)
		inputs.push_back({"-design", path});
	for (const std::string &path : options.defaults)
		inputs.push_back({"-defaults", path});
	// ...and no input is given twice, where its findings would come twice.
	for (size_t i = 0; i < inputs.size(); i++)
		for (size_t j = i + 1; j < inputs.size(); j++)
			if (same_file(inputs[i].second, inputs[j].second))
				usage_error(inputs[j].second + " is given twice, as " + inputs[i].first + " and as " + inputs[j].first);
	for (const auto &[output, path] : {std::pair<const char *, const std::string &>{"-sarif", options.sarif},
	                                   std::pair<const char *, const std::string &>{"-write-baseline", options.write_baseline}}) {
		if (path.empty())
			continue;
		for (const auto &[input, input_path] : inputs)
			if (same_file(path, input_path))
				usage_error(std::string(output) + " " + path + " is " + (input[0] == '-' ? "the " : "") + input +
				            " that the run reads: it would be lost");
		if (output == std::string("-sarif") && !options.baseline.empty() && same_file(path, options.baseline))
			usage_error("-sarif " + path + " is the -baseline that the run reads: it would be lost");
	}
	if (!options.sarif.empty() && !options.write_baseline.empty() && same_file(options.sarif, options.write_baseline))
		usage_error("-sarif and -write-baseline name one file, " + options.sarif + ": one would be lost");
	// -sarif replaces only a SARIF log. (-write-baseline replaces only a
	// baseline, which read_inputs checks as it reads it.)
	if (!options.sarif.empty() && !replaceable_by_sarif(options.sarif))
		input_error(options.sarif, "is not a SARIF log, which -sarif would replace");
	// No output where another user could turn the writing of it to a file of
	// that user's choosing.
	for (const std::string *output : {&options.sarif, &options.write_baseline}) {
		const std::string unsafe = output->empty() ? "" : unsafe_output_reason(*output);
		if (!unsafe.empty())
			input_error(*output, "refusing to write it: " + unsafe + " (an output there could be turned to another file)");
	}
}

Options parse_options(int argc, char **argv)
{
	Options options;
	for (int i = 1; i < argc; i++) {
		const std::string arg = argv[i];
		auto value = [&]() -> std::string {
			if (i + 1 >= argc)
				usage_error(arg + " needs a value");
			return argv[++i];
		};
		if (arg == "-h" || arg == "-help" || arg == "--help") {
			std::cout << usage_head << rules_help() << usage_tail;
			throw ExitStatus{0};
		} else if (arg == "-flattened") {
			options.flattened.push_back(value());
		} else if (arg == "-instances") {
			options.instances.push_back(value());
		} else if (arg == "-design") {
			options.designs.push_back(value());
		} else if (arg == "-defaults") {
			options.defaults.push_back(value());
		} else if (arg == "-baseline") {
			options.baseline = value();
		} else if (arg == "-write-baseline") {
			options.write_baseline = value();
		} else if (arg == "-sarif") {
			options.sarif = value();
		} else if (arg == "-sarif-limit") {
			const std::string limit = value();
			if (limit.empty() || limit.find_first_not_of("0123456789") != std::string::npos || limit.size() > 9)
				usage_error("-sarif-limit needs a number, not `" + limit + "'");
			options.sarif_limit = std::stoul(limit);
		} else if (arg == "-version" || arg == "--version") {
			std::cout << program << " " << QLX_VERSION << "\n";
			throw ExitStatus{0};
		} else if (arg == "-assert") {
			options.assert_clean = true;
		} else if (arg == "-strict-baseline") {
			options.strict_baseline = true;
		} else if (arg == "-auto-top") {
			options.auto_top = true;
		} else if (arg.compare(0, 2, "-D") == 0) {
			const std::string definition = arg == "-D" ? value() : arg.substr(2);
			const std::string name = definition.substr(0, definition.find('='));
			if (name.empty() || !waiver_detail::is_identifier_start(name[0]) ||
			    !std::all_of(name.begin(), name.end(), waiver_detail::is_identifier_char))
				usage_error("-D defines no macro name: `" + definition + "' (-D NAME or -D NAME=VALUE)");
			options.defined.insert(name);
		} else if (arg.compare(0, 5, "-Wno-") == 0) {
			const RuleSet rules = rules_of_name(std::string_view(arg).substr(5));
			if (rules == 0)
				usage_error("-Wno- names no rule: `" + arg.substr(5) + "' (the rules: " + lint::rule_names_text() + ")");
			options.rules_off |= rules;
		} else if (!arg.empty() && arg[0] == '-') {
			usage_error("unknown option " + arg);
		} else {
			options.reports.push_back(arg);
		}
	}
	if (options.reports.empty() && options.flattened.empty())
		usage_error("no report given");
	if (!options.instances.empty() && options.flattened.empty())
		usage_error("-instances goes with -flattened, the report of the same design flattened, whose findings' "
		            "chains it holds");
	refuse_outputs_onto_inputs(options);
	return options;
}

std::string plural(size_t count, const char *one, const char *many)
{
	return std::to_string(count) + " " + (count == 1 ? one : many);
}

// How many waivers in the source the notes name.
std::string waivers_noted(size_t count)
{
	return count == 1 ? "1 waiver in the source waives nothing or is never turned back on"
	                  : std::to_string(count) + " waivers in the source waive nothing or are never turned back on";
}

// Reads a baseline, or ends the run naming what is wrong with it.
Baseline read_baseline_or_fail(const std::string &path)
{
	try {
		return read_baseline(path);
	} catch (const InputError &error) {
		input_error(path, error.what());
	}
}

// What the run reads before it looks at a finding: the design's netlists
// and the baselines. Nothing is written before every input is read.
struct Inputs {
	Design design;
	Baseline baseline;  // -baseline's entries
	Baseline rewritten; // those of the file that -write-baseline replaces
	bool rewrites_a_baseline = false; // that file was there, and is read

	// The entries that a rewritten baseline keeps its history from: the
	// file being rewritten, where it is there, else -baseline's.
	const Baseline &history() const { return rewrites_a_baseline ? rewritten : baseline; }
};

Inputs read_inputs(const Options &options)
{
	Inputs inputs;
	Design &design = inputs.design;
	for (const auto &[paths, defaults] : {std::pair{&options.designs, false}, std::pair{&options.defaults, true}})
		for (const std::string &path : *paths) {
			try {
				read_design(path, design, defaults);
			} catch (const InputError &error) {
				input_error(path, error.what());
			}
		}
	// A gate must not pass on a part of the design: where hierarchy
	// -auto-top chose one of several tops, it dropped the others.
	if (options.auto_top) {
		const std::vector<std::string> tops = design.tops_as_read();
		if (tops.size() > 1) {
			std::string kept, names;
			for (size_t i = 0; i < tops.size(); i++) {
				names += (i == 0 ? "" : i + 1 == tops.size() ? " and " : ", ") + tops[i];
				if (design.ports_of_module.count(tops[i]))
					kept = tops[i];
			}
			std::cerr << program << ": error: the design has " << tops.size() << " top modules, " << names
			          << (kept.empty() ? std::string() : ", and hierarchy -auto-top kept " + kept + " alone")
			          << ": name the top to lint with -top\n";
			throw ExitStatus{2};
		}
	}
	// A gate must not pass on a design that it never read: a netlist that
	// names no port (no module, say, where every file was empty) fails.
	if (!options.designs.empty() && design.port_count() == 0) {
		std::cerr << program << ": error: nothing to lint: the design has "
		          << (design.ports_of_module.empty() ? std::string("no module")
		                                             : plural(design.ports_of_module.size(), "module", "modules") + " and no port")
		          << " (" << options.designs.front() << ")\n";
		throw ExitStatus{2};
	}
	if (!options.baseline.empty())
		inputs.baseline = read_baseline_or_fail(options.baseline);
	if (!options.write_baseline.empty() && options.write_baseline != options.baseline && !nothing_at(options.write_baseline)) {
		try {
			inputs.rewritten = read_baseline(options.write_baseline);
		} catch (const InputError &error) {
			input_error(options.write_baseline, std::string("is not a baseline, which -write-baseline would replace: ") + error.what());
		}
		inputs.rewrites_a_baseline = true;
	}
	return inputs;
}

// What a finding is to the run.
enum class Verdict {
	OFF,             // its rule is off (-Wno-): it does not count
	WAIVED,          // a comment in the source waives it
	ACCEPTED,        // the baseline accepts it, by its key or in each of its instances
	PARTLY_ACCEPTED, // entries for instance paths accept it in some instances; it stands for the others
	NEW,             // nothing accepts it
};

// What classify makes of a finding, for render. Made anew for each finding,
// in room that the next one takes again.
struct Classified {
	Verdict verdict;
	size_t file; // its source file's number (SourceFiles), where it counts
	// The entries for instance paths that accept it in some of its
	// instances, and its other instances, which it then stands for.
	std::vector<BaselineEntry *> instance_entries;
	std::vector<std::string> other_instances;
	// The entry that a rewritten baseline takes the finding's reason and
	// comments from, where there is one.
	const BaselineEntry *earlier = nullptr;
};

// Gives each finding its verdict: by the rules that are off, the waivers in
// the source, and the baseline's entries, which it marks as matched.
class Classifier {
public:
	Classifier(const Options &options, Inputs &inputs, SourceFiles &files, SourceWaivers &waivers)
	    : rules_off(options.rules_off), files(files), waivers(waivers)
	{
		for (BaselineEntry &entry : inputs.baseline.entries) {
			accepting.add(entry.match_key, &entry);
			if (!entry.instance_pattern.empty())
				accepting_instances[entry.instance_match_key].push_back(&entry);
		}
		// The entries of the file being rewritten come first: theirs stay.
		if (!options.write_baseline.empty())
			for (const Baseline *source : {&inputs.rewritten, &inputs.baseline})
				for (const BaselineEntry &entry : source->entries)
					history_of.add(entry.match_key, &entry);
	}

	// A finding that entries for instance paths partly accept is left
	// standing for its other instances: its `instances` become those.
	void classify(Finding &finding, Classified &classified)
	{
		classified.instance_entries.clear();
		classified.other_instances.clear();
		classified.earlier = nullptr;
		if (rules_off & rule_bit(finding.rule)) {
			classified.verdict = Verdict::OFF;
			return;
		}
		classified.file = files.id_of(finding.location().file);
		if (waivers.waives(finding, classified.file)) {
			classified.verdict = Verdict::WAIVED;
			return;
		}
		keys.count = 0;
		if (!accepting.empty() || !history_of.empty())
			keys.of(finding);
		if (BaselineEntry *entry = entry_of(accepting, keys)) {
			entry->matched = true;
			classified.verdict = Verdict::ACCEPTED;
		} else {
			classified.verdict = accept_in_instances(finding, classified);
		}
		if (classified.instance_entries.empty())
			classified.earlier = entry_of(history_of, keys);
	}

private:
	RuleSet rules_off;
	SourceFiles &files;
	SourceWaivers &waivers;
	// The baseline's entries by their keys, with their bits in one form
	// (MatchKeys); those for instance paths by their keys without the
	// module too.
	KeyTable<BaselineEntry *> accepting;
	std::unordered_map<std::string_view, std::vector<BaselineEntry *>> accepting_instances;
	// The entries that a rewritten baseline keeps (-write-baseline).
	KeyTable<const BaselineEntry *> history_of;
	MatchKeys keys, instance_keys; // the finding's
	std::vector<bool> used;        // which of the instance entries match an instance

	// The entry of `table` that a finding matches by one of `keys`, or null.
	template <typename Entry> static Entry entry_of(const KeyTable<Entry> &table, const MatchKeys &keys)
	{
		for (const std::string &key : keys)
			if (const Entry *entry = table.find(key))
				return *entry;
		return nullptr;
	}

	// The verdict of the entries for instance paths, which accept the
	// finding in the instances that they match.
	Verdict accept_in_instances(Finding &finding, Classified &classified)
	{
		if (accepting_instances.empty() || finding.instances->empty())
			return Verdict::NEW;
		std::vector<BaselineEntry *> &entries = classified.instance_entries;
		instance_keys.of(finding, true);
		for (const std::string &key : instance_keys) {
			auto found = accepting_instances.find(key);
			if (found != accepting_instances.end())
				entries.insert(entries.end(), found->second.begin(), found->second.end());
		}
		if (entries.empty())
			return Verdict::NEW;
		used.assign(entries.size(), false);
		for (const std::string &path : *finding.instances) {
			bool matched = false;
			for (size_t i = 0; i < entries.size(); i++)
				if (matches_instance(entries[i]->instance_pattern, path))
					matched = used[i] = entries[i]->matched = true;
			if (!matched)
				classified.other_instances.push_back(path);
		}
		size_t kept = 0;
		for (size_t i = 0; i < entries.size(); i++)
			if (used[i])
				entries[kept++] = entries[i];
		entries.resize(kept);
		if (entries.empty()) {
			classified.other_instances.clear();
			return Verdict::NEW;
		}
		finding.instances = &classified.other_instances;
		return classified.other_instances.empty() ? Verdict::ACCEPTED : Verdict::PARTLY_ACCEPTED;
	}
};

// A finding's texts until the outputs are committed: where it goes in the
// order of the messages, and where its line and its SARIF result lie in
// the rendered texts (none, where it has none).
struct Pending {
	size_t module_rank, file_rank;
	int64_t line, column;
	size_t line_start = 0, line_size = 0;
	size_t result_start = 0, result_size = 0;
};

// What render makes of the findings, kept until every input is read.
struct Rendered {
	std::vector<Pending> pending;  // in the order of the findings
	std::string texts;             // their lines and results, one after the other
	std::vector<BaselineLine> baseline_lines; // for -write-baseline
};

// Makes each finding's texts: its message line, its SARIF result and its
// lines in a rewritten baseline, each where the verdict asks for it.
class Renderer {
public:
	// `sarif` is the log being written, or null.
	Renderer(const Options &options, const std::string &folder, SourceFiles &files, SarifLog *sarif)
	    : writes_baseline(!options.write_baseline.empty()), messages(folder, program, files), sarif(sarif)
	{
	}

	// `module_rank` numbers the finding's module in the order in which
	// the modules first come.
	void render(const Finding &finding, const Classified &classified, size_t module_rank, Rendered &rendered)
	{
		switch (classified.verdict) {
		case Verdict::OFF:
			return;
		case Verdict::WAIVED:
			// In the SARIF log alone, as a suppressed result.
			if (sarif) {
				make_message(finding);
				Pending &waived = add_pending(finding, classified.file, module_rank, rendered);
				add_result(finding, true, waived, rendered);
			}
			return;
		case Verdict::ACCEPTED:
			break;
		case Verdict::PARTLY_ACCEPTED:
		case Verdict::NEW: {
			make_message(finding);
			Pending &printed = add_pending(finding, classified.file, module_rank, rendered);
			printed.line_start = rendered.texts.size();
			messages.append(finding, classified.file, message, rendered.texts);
			printed.line_size = rendered.texts.size() - printed.line_start;
			if (sarif)
				add_result(finding, false, printed, rendered);
			break;
		}
		}
		if (writes_baseline)
			add_baseline_lines(finding, classified, rendered.baseline_lines);
	}

private:
	bool writes_baseline;
	GnuMessages messages;
	SarifLog *sarif;
	std::string message;       // the message of the finding at hand
	ByFile<size_t> file_ranks; // from 1, in the order that the messages first name them; 0 before
	size_t files_ranked = 0;

	void make_message(const Finding &finding)
	{
		message.clear();
		append_message(finding, message);
	}

	// The finding's place in the order of the messages: module by module
	// in the order in which the modules first come, and within a module
	// its files in the order they come, by line and column, and the ports
	// without a usable location last.
	Pending &add_pending(const Finding &finding, size_t file, size_t module_rank, Rendered &rendered)
	{
		const SourceRange &location = finding.location();
		if (!location.usable())
			return rendered.pending.emplace_back(Pending{module_rank, SIZE_MAX, 0, 0});
		size_t &rank = file_ranks[file];
		if (rank == 0)
			rank = ++files_ranked;
		return rendered.pending.emplace_back(Pending{module_rank, rank, location.line, location.column});
	}

	void add_result(const Finding &finding, bool waived, Pending &pending, Rendered &rendered)
	{
		pending.result_start = rendered.texts.size();
		rendered.texts += sarif->result_of(finding, message, waived);
		pending.result_size = rendered.texts.size() - pending.result_start;
	}

	// Entries for instance paths stay, and the other instances get entries
	// of their own. Any other finding has an entry by its key, with the
	// reason and comments of the entry that it had.
	static void add_baseline_lines(const Finding &finding, const Classified &classified, std::vector<BaselineLine> &lines)
	{
		if (!classified.instance_entries.empty()) {
			for (const BaselineEntry *entry : classified.instance_entries)
				lines.push_back({entry->key, entry->reason, entry->comments});
			for (const std::string &path : classified.other_instances)
				lines.push_back({finding_key(finding.rule, path, finding.port->name, finding.bits.ranges()), "", {}});
		} else if (classified.earlier == nullptr) {
			lines.push_back({finding.key(), "", {}});
		} else {
			lines.push_back({finding.key(), classified.earlier->reason, classified.earlier->comments});
		}
	}
};

// How many findings the run has of each kind, and in how many modules.
struct Tally {
	size_t found = 0; // all but those of rules that are off
	size_t accepted = 0, waived = 0;
	TextNumbers modules; // the modules of the findings, in the order they first come

	size_t reported() const { return found - accepted - waived; }
};

// Puts the outputs in place, together or not at all: the SARIF log, its
// results in the order of the messages, and the rewritten baseline.
void commit(const Options &options, const Inputs &inputs, Rendered &rendered, SarifLog *sarif)
{
	std::stable_sort(rendered.pending.begin(), rendered.pending.end(), [](const Pending &a, const Pending &b) {
		return std::tie(a.module_rank, a.file_rank, a.line, a.column) <
		       std::tie(b.module_rank, b.file_rank, b.line, b.column);
	});
	const std::string_view texts = rendered.texts;
	if (sarif)
		for (const Pending &finding : rendered.pending)
			if (finding.result_size != 0)
				sarif->add_result(texts.substr(finding.result_start, finding.result_size));
	std::optional<ReportFile> baseline_file;
	if (!options.write_baseline.empty()) {
		// The entries of rules that are off stay as they are: this run says
		// nothing of them.
		const Baseline &history = inputs.history();
		for (const BaselineEntry &entry : history.entries)
			if (options.rules_off & rule_bit(entry.rule))
				rendered.baseline_lines.push_back({entry.key, entry.reason, entry.comments});
		baseline_file.emplace(options.write_baseline, true);
		baseline_file->write(baseline_text(std::move(rendered.baseline_lines), history.trailing_comments));
	}
	std::string reason;
	const ReportFile *failed =
	        commit_together({baseline_file ? &*baseline_file : nullptr, sarif ? &sarif->complete() : nullptr}, reason);
	if (failed != nullptr) {
		std::cerr << program << ": error: cannot write " << failed->name() << ": " << reason << "\n";
		throw ExitStatus{2};
	}
	if (sarif && sarif->truncated())
		std::cerr << program << ": " << sarif->truncation_notice() << "\n";
}

// Prints the messages in their order, then the summary: the counts, the
// notes on waivers and stale baseline entries, and the outputs written.
// Returns the exit status.
int summarize(const Options &options, const Inputs &inputs, const Tally &tally, const Rendered &rendered,
              const SourceWaivers &waivers, const std::string &folder)
{
	const Design &design = inputs.design;
	std::string out;
	std::string examined;
	if (!options.designs.empty())
		examined = "examined " + plural(design.port_count(), "port", "ports") + " of " +
		           plural(design.ports_of_module.size(), "module", "modules");
	if (tally.found == 0) {
		out += "no unconnected port bits" + (examined.empty() ? std::string() : " (" + examined + ")") + "\n";
	} else {
		out += plural(tally.found, "unconnected port", "unconnected ports") + " in " +
		       plural(tally.modules.size(), "module", "modules");
		if (!examined.empty())
			out += " (" + examined + ")";
		out += "\n";
	}
	if (tally.waived != 0)
		out += plural(tally.waived, "finding", "findings") + " waived in the source (lint_off)\n";
	// The lint_off comments that do nothing, or more than their place says,
	// judged by the kinds of findings that the reports give: the plain ones
	// of reports, the flattened ones of -flattened and -instances.
	RuleSet reported_rules = 0;
	for (const RuleFacts &facts : rule_table)
		if (facts.flattened ? !options.flattened.empty() || !options.instances.empty() : !options.reports.empty())
			reported_rules |= rule_bit(facts.rule);
	const std::vector<WaiverNote> waiver_notes = waivers.notes(options.rules_off, reported_rules);
	for (const WaiverNote &note : waiver_notes) {
		append_printable(shown_path(note.file, folder), out);
		out += ":" + std::to_string(note.line) + ":" + std::to_string(note.column) + ": note: " +
		       (note.waives_nothing ? "unused waiver, it waives no finding: "
		                            : "waiver never turned back on, it waives to the end of the file: ");
		append_printable(note.words, out);
		out += "\n";
	}
	if (!waiver_notes.empty())
		out += waivers_noted(waiver_notes.size()) + "\n";
	size_t stale = 0;
	if (!options.baseline.empty()) {
		out += plural(tally.accepted, "finding", "findings") + " accepted by the baseline " + options.baseline + ", " +
		       std::to_string(tally.reported()) + " new\n";
		for (const BaselineEntry &entry : inputs.baseline.entries)
			if (!entry.matched && !(options.rules_off & rule_bit(entry.rule))) {
				out += options.baseline + ":" + std::to_string(entry.line) +
				       ": note: stale baseline entry, it matches no finding: " + entry.key + "\n";
				stale++;
			}
		if (stale != 0)
			out += stale == 1 ? "1 baseline entry is stale: it matches no finding and can be removed\n"
			                  : std::to_string(stale) + " baseline entries are stale: they match no finding and can be removed\n";
	}
	if (!options.sarif.empty())
		out += "SARIF log written to " + options.sarif + "\n";
	if (!options.write_baseline.empty())
		out += "baseline of " + plural(tally.found - tally.waived, "finding", "findings") + " written to " +
		       options.write_baseline + "\n";
	// Messages that cannot be written (to a full disk, say) fail the run.
	for (const Pending &finding : rendered.pending)
		fwrite(rendered.texts.data() + finding.line_start, 1, finding.line_size, stdout);
	fwrite(out.data(), 1, out.size(), stdout);
	if (ferror(stdout) || fflush(stdout) != 0) {
		std::cerr << program << ": error: cannot write the messages: " << strerror(errno) << "\n";
		throw ExitStatus{2};
	}

	int status = 0;
	if (options.assert_clean && tally.reported() != 0) {
		std::cerr << program << ": -assert: " << plural(tally.reported(), "finding is", "findings are")
		          << " not accepted\n";
		status = 1;
	}
	if (options.assert_clean && options.strict_baseline && stale != 0) {
		std::cerr << program << ": -assert -strict-baseline: "
		          << plural(stale, "baseline entry is", "baseline entries are") << " stale\n";
		status = 1;
	}
	if (options.assert_clean && options.strict_baseline && !waiver_notes.empty()) {
		std::cerr << program << ": -assert -strict-baseline: " << waivers_noted(waiver_notes.size()) << "\n";
		status = 1;
	}
	return status;
}

// The run in its stages: the inputs read whole, then each finding as the
// reports give it classified and rendered, then the outputs committed
// together, then the messages and the summary.
int run(const Options &options)
{
	Inputs inputs = read_inputs(options);
	const std::string folder = normal_path(current_folder());
	SourceFiles files;
	SourceWaivers waivers(options.defined);
	std::optional<SarifLog> sarif;
	if (!options.sarif.empty())
		sarif.emplace(options.sarif, folder, options.sarif_limit, QLX_VERSION, files);
	Classifier classifier(options, inputs, files, waivers);
	Renderer renderer(options, folder, files, sarif ? &*sarif : nullptr);
	Classified classified;
	Rendered rendered;
	Tally tally;
	auto handle = [&](Finding &&finding) {
		classifier.classify(finding, classified);
		if (classified.verdict == Verdict::OFF)
			return;
		tally.found++;
		tally.accepted += classified.verdict == Verdict::ACCEPTED;
		tally.waived += classified.verdict == Verdict::WAIVED;
		renderer.render(finding, classified, tally.modules.number_of(finding.module->full_name), rendered);
	};
	// Which report an error is in: the one being read.
	std::string reading;
	try {
		find(options.reports, options.flattened, options.instances, inputs.design, handle, &reading);
	} catch (const InputError &error) {
		input_error(reading, error.what());
	}
	commit(options, inputs, rendered, sarif ? &*sarif : nullptr);
	return summarize(options, inputs, tally, rendered, waivers, folder);
}

} // namespace

int main(int argc, char **argv)
{
	try {
		return run(parse_options(argc, argv));
	} catch (const ExitStatus &status) {
		return status.code;
	}
}
