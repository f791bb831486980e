// qlx_unconnected_ports: lists the port bits of the selected modules that
// nothing reads (inputs), nothing drives (outputs) or that float (inouts), and
// writes them as unconnected_ports.json and unconnected_ports.txt.

#include "kernel/yosys.h"

#include <deque>
#include <optional>

#include "helpers/netlist.h"
#include "helpers/port.h"
#include "utils/file_utils.h"
#include "qlx_unconnected_ports/host_version.h"
#include "analysis/flattened_view.h"
#include "analysis/instance_ports.h"
#include "analysis/unconnected_bits.h"

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

struct UnconnectedPortsPass : public Pass {
	UnconnectedPortsPass() : Pass("qlx_unconnected_ports", "List all unconnected ports (both fully and partially unconnected)") {}

	// Loaded into a Yosys that the suite has not passed on, the command may
	// report what proc and flatten no longer make: say so once, at load.
	void on_register() override
	{
		Pass::on_register();
		if (!QlxHostVersion::is_tested(yosys_version_str))
			log_warning("qlx_unconnected_ports has been tested on Yosys %s, not on %s: its analysis works out "
			            "what proc and flatten make, which this version may make differently.\n",
			            QlxHostVersion::tested_versions_text(), yosys_version_str);
	}

	void help() override
	{
		log("\n");
		log("qlx_unconnected_ports\n");
		log("\n");
		log("List all unconnected ports (both fully and partially unconnected).\n");
		log("\n");
		log("Parameters:\n");
		log("  -json: JSON format output\n");
		log("  -text: Text format output\n");
		log("  -outputdir: Output directory for generated output files. Directory must exist.\n");
		log("  -instances: also write unconnected_instance_ports.json: in a flattened design, the\n");
		log("      ports of the instances that flatten removed whose bits are unconnected once\n");
		log("      flattened, each bit with the ports on its net below it. flatten keeps no port\n");
		log("      flags: mark the ports first (setattr -set qlx_port_input 1 i:*, and\n");
		log("      setattr -set qlx_port_output 1 o:*).\n");
		log("  -as-flattened: report the design's top as flatten would make it, without\n");
		log("      flattening: its ports, and with -instances those of every instance below it,\n");
		log("      worked out through the hierarchy; -netlist writes the flattened top's. Where\n");
		log("      flatten would keep some of the hierarchy (keep_hierarchy, say), or where no\n");
		log("      top is set, the command marks the ports and runs flatten instead.\n");
		log("  -hierarchy DIR: with -as-flattened, also write DIR/unconnected_ports.json, the\n");
		log("      report of every selected module with the hierarchy kept (as -json without\n");
		log("      -as-flattened), and DIR/design.json, their netlist (as -netlist), from the same\n");
		log("      work. DIR must exist.\n");
		log("  -netlist FILE: also write FILE, a netlist of the selected modules in the form of\n");
		log("      write_json, with only what names the modules and their instances: attributes\n");
		log("      blackbox and hdlname, parameters, ports, and the cells that are instances\n");
		log("      ($scopeinfo ones too), which write_json cannot write while processes remain.\n");
		log("      Alone, without -json, -text or -instances, the command analyses nothing.\n");
		log("\n");
		log("Requires to run the following passes before:\n");
		log("  - proc -noopt\n");
		log("  - qlx_opt\n");
		log("  - flatten\n");
		log("\n");
	}

	// What the command line asks for.
	struct Options {
		bool json_mode = false;
		bool text_mode = false;
		bool instances_mode = false;
		bool as_flattened = false;
		std::string hierarchy_dir;
		std::string netlist_path;
		std::string output_dir = ".tovad/flawscout";
		bool output_dir_given = false;

		// A netlist alone needs no analysis.
		bool analyses() const { return json_mode || text_mode || instances_mode || netlist_path.empty(); }
		bool writes_to_output_dir() const { return json_mode || text_mode || instances_mode; }
	};

	// The files of one run, each made in memory and put in place with the
	// others, or none of them.
	struct Reports {
		std::optional<ReportFile> json, text, instances, netlist, hierarchy_json, hierarchy_netlist;

		explicit Reports(const Options &options)
		{
			if (options.json_mode)
				json.emplace(options.output_dir + "/unconnected_ports.json");
			if (options.text_mode)
				text.emplace(options.output_dir + "/unconnected_ports.txt");
			if (options.instances_mode)
				instances.emplace(options.output_dir + "/unconnected_instance_ports.json");
			if (!options.netlist_path.empty())
				netlist.emplace(options.netlist_path);
			if (!options.hierarchy_dir.empty()) {
				hierarchy_json.emplace(options.hierarchy_dir + "/unconnected_ports.json");
				hierarchy_netlist.emplace(options.hierarchy_dir + "/design.json");
			}
		}
	};

	void execute(std::vector<std::string> args, RTLIL::Design *design) override
	{
		log_header(design, "Executing qlx_unconnected_ports pass...\n");
		const Options options = parse_options(args, design);
		Reports reports(options);
		const bool through_hierarchy = choose_view(options, design, reports);
		write_reports(options, through_hierarchy, design, reports);

		// An error on the way (a location that does not parse, say) or a
		// report that cannot be written leaves every file as it was.
		std::string reason;
		auto file = [](std::optional<ReportFile> &report) { return report ? &*report : nullptr; };
		const ReportFile *failed = commit_together({file(reports.json), file(reports.text), file(reports.instances),
		                                            file(reports.netlist), file(reports.hierarchy_json),
		                                            file(reports.hierarchy_netlist)},
		                                           reason);
		if (failed != nullptr)
			log_cmd_error("Cannot write report file `%s': %s.\n", failed->name(), reason);
	}

	// The options, and the folders that they name checked before the
	// analysis, which may take long.
	Options parse_options(std::vector<std::string> args, RTLIL::Design *design)
	{
		Options options;
		size_t argidx;
		for (argidx = 1; argidx < args.size(); argidx++) {
			if (args[argidx] == "-json") {
				options.json_mode = true;
				continue;
			}
			if (args[argidx] == "-text") {
				options.text_mode = true;
				continue;
			}
			if (args[argidx] == "-instances") {
				options.instances_mode = true;
				continue;
			}
			if (args[argidx] == "-as-flattened") {
				options.as_flattened = true;
				continue;
			}
			if (args[argidx] == "-hierarchy" && argidx + 1 < args.size()) {
				options.hierarchy_dir = args[++argidx];
				continue;
			}
			if (args[argidx] == "-netlist" && argidx + 1 < args.size()) {
				options.netlist_path = args[++argidx];
				continue;
			}
			if (args[argidx] == "-outputdir" && argidx + 1 < args.size()) {
				options.output_dir = args[++argidx];
				options.output_dir_given = true;
				continue;
			}
			break;
		}
		extra_args(args, argidx, design, true);
		if (!options.hierarchy_dir.empty() && !options.as_flattened)
			log_cmd_error("Option -hierarchy is for -as-flattened, whose work it shares.\n");
		if (!options.hierarchy_dir.empty() && nothing_at(options.hierarchy_dir))
			log_cmd_error("Output directory `%s' does not exist: it must exist before the command runs.\n",
			              options.hierarchy_dir);

		// Nobody makes a tool's default folder by hand: it is made when
		// missing. One given on the command line must exist.
		if (options.writes_to_output_dir()) {
			if (!options.output_dir_given) {
				const std::string reason = make_folders(options.output_dir);
				if (!reason.empty())
					log_cmd_error("Cannot create the output directory `%s': %s.\n", options.output_dir, reason);
			} else if (nothing_at(options.output_dir)) {
				log_cmd_error("Output directory `%s' does not exist: it must exist before the command runs.\n",
				              options.output_dir);
			}
		}
		return options;
	}

	// Whether the flattened design that -as-flattened asks for is worked
	// out through the hierarchy. Where it cannot be, the modules' own
	// reports for -hierarchy are written first, and the design is
	// flattened, its ports marked first (flatten keeps no port flags), as
	// -instances asks.
	bool choose_view(const Options &options, RTLIL::Design *design, Reports &reports)
	{
		if (!options.as_flattened)
			return false;
		const std::string reason = why_not_through_hierarchy(design);
		if (reason.empty())
			return true;
		if (reports.hierarchy_json) {
			PortNetIndex index(design);
			const UnconnectedPortsAnalysis analysis = find_unconnected_ports(design, RTLIL::SB_UNBOXED_WARN, index);
			warn_of_unknown_types(analysis);
			write_hierarchy(analysis.unconnected_ports, design, reports);
		}
		log("Flattening the design, as %s.\n", reason);
		for (RTLIL::Module *mod : design->modules())
			for (RTLIL::Wire *wire : mod->wires()) {
				if (wire->port_input)
					wire->set_bool_attribute(RTLIL::IdString(input_port_attribute));
				if (wire->port_output)
					wire->set_bool_attribute(RTLIL::IdString(output_port_attribute));
			}
		Pass::call(design, "flatten");
		return false;
	}

	// Analyses the design and writes what the options ask for into the
	// reports. One index serves the analysis and the instance ports, which
	// the flattened module's processes are lowered once for.
	void write_reports(const Options &options, bool through_hierarchy, RTLIL::Design *design, Reports &reports)
	{
		PortNetIndex index(design);
		UnconnectedPortsAnalysis analysis;
		std::optional<FlattenedView> view;
		if (through_hierarchy) {
			view.emplace(design, index);
			analysis = {view->unconnected_top_ports(), index.first_cell_of_unknown_type()};
			if (reports.hierarchy_json)
				write_hierarchy(view->unconnected_module_ports(design), design, reports);
		} else if (options.analyses()) {
			analysis = find_unconnected_ports(design, RTLIL::SB_UNBOXED_WARN, index);
		}
		const dict<RTLIL::Wire *, pool<RTLIL::SigBit>> &unconnected_ports = analysis.unconnected_ports;
		warn_of_unknown_types(analysis);

		Helper::with_location_errors_as_command_errors([&] {
			if (reports.json)
				print_output_as_json(unconnected_ports, *reports.json);
			if (reports.text)
				print_output_as_text(unconnected_ports, *reports.text);
			if (reports.instances && view)
				print_instance_ports_as_json(
				        {{view->top, find_unconnected_flattened_ports(view->ports, *view, unconnected_ports)}},
				        *reports.instances);
			else if (reports.instances)
				print_instance_ports_as_json(design, index, unconnected_ports, *reports.instances);
			if (reports.netlist && view)
				write_flattened_netlist(design, *view, *reports.netlist);
			else if (reports.netlist)
				Helper::write_netlist(design, *reports.netlist);
		});
	}

	// The modules' own report and their netlist, for -hierarchy.
	void write_hierarchy(const dict<RTLIL::Wire *, pool<RTLIL::SigBit>> &unconnected, RTLIL::Design *design,
	                     Reports &reports)
	{
		Helper::with_location_errors_as_command_errors([&] {
			print_output_as_json(unconnected, *reports.hierarchy_json);
			Helper::write_netlist(design, *reports.hierarchy_netlist);
		});
	}

	// A cell whose module was never read (hierarchy without -check keeps
	// it) hides the ports behind it: say so, once per type.
	static void warn_of_unknown_types(const UnconnectedPortsAnalysis &analysis)
	{
		const auto &unknown_types = analysis.first_cell_of_unknown_type;
		for (auto it = unknown_types.rbegin(); it != unknown_types.rend(); ++it)
			log_warning("Unknown cell type `%s' (cell `%s' in module `%s'): "
			            "the connections of its cells count as read and driven.\n",
			            log_id(it->first), log_id(it->second), log_id(it->second->module));
	}

	// The JSON report is json11's dump of one array of the port objects.
	// Each object is dumped and written on its own, joined as json11 joins
	// an array's items, so that memory holds one port at a time. The ports
	// of a module come one after the other (the analysis adds them module by
	// module), so a module's object is built once and shared by its ports.
	void print_output_as_json(const dict<RTLIL::Wire *, pool<RTLIL::SigBit>> &unconnected_ports, ReportFile &file)
	{
		RTLIL::Module *module = nullptr;
		json11::Json module_object;
		std::string port_object;
		const char *separator = "";
		file.write("[");
		for (const auto &entry : unconnected_ports) {
			if (entry.first->module != module) {
				module = entry.first->module;
				module_object = Helper::Mod(module).to_json();
			}
			port_object.clear();
			json11::Json(Helper::Port(entry).to_json(module_object)).dump(port_object);
			file.write(separator);
			file.write(port_object);
			separator = ", ";
		}
		file.write("]");
	}

	// The instance ports of each selected module, as one JSON object: in
	// "ports", one object per port that has unconnected bits once flattened:
	//   {"module": the module that holds the instance, "instance": its path
	//    below that module ("u1.u2"), "type": the instance's module, "name",
	//    "in", "out", "start_offset", "end_offset", "upto", "location" and
	//    "bit_offsets" as a report's port has them, and "chains": for groups
	//    of those bits (HDL indices, "bit_offsets"), the ports on their net
	//    from the level below down to the deepest one ("hops": their places
	//    in "hops"), or none, and how many ports their nets end at ("ends",
	//    the deepest one among them; 0 without hops); a chain of the
	//    module's own input bits that an instance ties to a constant has
	//    "tied": true, and no hops};
	// and in "hops", each port that a chain holds, once: {"instance",
	// "name", "location"}.
	// The module's own ports are there too ("instance" ""), where their
	// bits' nets lead down into instances, or an instance ties them.
	void print_instance_ports_as_json(RTLIL::Design *design, PortNetIndex &index,
	                                  const dict<RTLIL::Wire *, pool<RTLIL::SigBit>> &unconnected_ports, ReportFile &file)
	{
		std::vector<std::pair<RTLIL::Module *, std::vector<UnconnectedFlattenedPort>>> found;
		std::deque<std::vector<FlattenedPort>> ports_of_module;
		for (RTLIL::Module *mod : design->selected_modules(RTLIL::SELECT_ALL, RTLIL::SB_UNBOXED_WARN)) {
			const std::vector<FlattenedPort> &ports = ports_of_module.emplace_back(flattened_ports_of(mod));
			if (std::all_of(ports.begin(), ports.end(), [](const FlattenedPort &port) { return port.scope.empty(); }))
				continue;
			found.push_back({mod, unconnected_flattened_ports(mod, ports, index, unconnected_ports)});
		}
		print_instance_ports_as_json(found, file);
	}

	// The same, of the unconnected instance ports found in each module.
	void print_instance_ports_as_json(
	        const std::vector<std::pair<RTLIL::Module *, std::vector<UnconnectedFlattenedPort>>> &found_in_modules,
	        ReportFile &file)
	{
		const char *separator = "";
		auto hdl_offsets = [](RTLIL::Wire *wire, const std::vector<int> &bits) {
			json11::Json::array offsets;
			for (int bit : bits)
				offsets.push_back(Helper::json_integer(hdl_index(wire, bit)));
			return offsets;
		};
		auto location_of = [](const FlattenedPort &port) { return Helper::location_of_wire(port.wire).to_json(); };
		// Each port on the way down a chain is written once, in "hops", and
		// a chain names its hops by their places there: the chains of a deep
		// hierarchy share their hops, which each port's chain would repeat.
		std::vector<const FlattenedPort *> hop_table;
		dict<const FlattenedPort *, int> hop_index;
		file.write("{\"ports\": [");
		for (const auto &[mod, found_ports] : found_in_modules) {
			const std::string container = mod->name.unescape();
			for (const UnconnectedFlattenedPort &found : found_ports) {
				const FlattenedPort &port = *found.port;
				bool leads_down = false;
				json11::Json::array chains;
				for (const PortChain &chain : found.chains) {
					if (chain.tied) {
						leads_down = true;
						chains.push_back(json11::Json::object{{"bit_offsets", hdl_offsets(port.wire, chain.bits)},
						                                      {"hops", json11::Json::array{}},
						                                      {"ends", 0},
						                                      {"tied", true}});
						continue;
					}
					json11::Json::array hops;
					for (const FlattenedPort *hop : chain.hops) {
						auto [index, added] = hop_index.emplace(hop, GetSize(hop_table));
						if (added)
							hop_table.push_back(hop);
						hops.push_back(index->second);
					}
					leads_down = leads_down || !hops.empty();
					chains.push_back(json11::Json::object{
					  {"bit_offsets", hdl_offsets(port.wire, chain.bits)}, {"hops", hops}, {"ends", chain.ends}});
				}
				if (port.scope.empty() && !leads_down)
					continue;
				pool<RTLIL::SigBit> bits;
				for (int bit : found.bits)
					bits.insert(RTLIL::SigBit(port.wire, bit));
				json11::Json::array bit_offsets;
				for (int64_t offset : actual_bit_offsets(port.wire, bits))
					bit_offsets.push_back(Helper::json_integer(offset));
				const json11::Json record = json11::Json::object{
				  {"module", container},
				  {"instance", join_path(port.scope, ".")},
				  {"type", port.module},
				  {"name", port.port},
				  {"in", port.direction != PortDirection::OUTPUT},
				  {"out", port.direction != PortDirection::INPUT},
				  {"start_offset", port.wire->start_offset},
				  {"end_offset", Helper::json_integer(last_offset(port.wire))},
				  {"upto", port.wire->upto},
				  {"location", location_of(port)},
				  {"bit_offsets", bit_offsets},
				  {"chains", chains},
				};
				file.write(separator);
				file.write(record.dump());
				separator = ", ";
			}
		}
		file.write("], \"hops\": [");
		separator = "";
		for (const FlattenedPort *hop : hop_table) {
			file.write(separator);
			file.write(json11::Json(json11::Json::object{{"instance", join_path(hop->scope, ".")},
			                                             {"name", hop->port},
			                                             {"location", location_of(*hop)}})
			                   .dump());
			separator = ", ";
		}
		file.write("]}");
	}

	// The netlist of the design as flatten would leave it: the top, with
	// the cells of the flattened view, and the boxes.
	void write_flattened_netlist(RTLIL::Design *design, const FlattenedView &view, ReportFile &file)
	{
		std::vector<RTLIL::Module *> modules;
		for (RTLIL::Module *mod : design->selected_modules(RTLIL::SELECT_ALL, RTLIL::SB_ALL))
			if (mod == view.top || !inlined_by_flatten(mod))
				modules.push_back(mod);
		Helper::write_netlist(modules, file, [&](RTLIL::Module *mod) {
			return mod == view.top ? view.netlist_cells : Helper::instance_cells_of(mod);
		});
	}

	// The text report, row by row; a module's name is read once for its
	// ports, which come one after the other.
	void print_output_as_text(const dict<RTLIL::Wire *, pool<RTLIL::SigBit>> &unconnected_ports, ReportFile &file)
	{
		RTLIL::Module *module = nullptr;
		std::string module_name;
		file.write("Name|Unconnected bits|in?|out?|Module|Line\n");
		for (const auto &entry : unconnected_ports) {
			if (entry.first->module != module) {
				module = entry.first->module;
				module_name = Helper::Mod(module).name;
			}
			file.write(stringf("%s\n", Helper::Port(entry).to_text(module_name)));
		}
	}
} UnconnectedPortsPass;

PRIVATE_NAMESPACE_END
