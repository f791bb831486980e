// A test-only plug-in, never installed: it serialises the report records that
// the command itself never fills (scopes, connected cells, bit types, level
// counts), so that the tests can compare them byte for byte inside the host.

#include "kernel/sigtools.h"
#include "kernel/yosys.h"

#include "helpers/port.h"
#include "utils/file_utils.h"

#include <deque>
#include <map>

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

struct ReportModelProbePass : public Pass {
	ReportModelProbePass() : Pass("qlx_report_model_probe", "write report records of the top module (tests only)") {}

	void help() override
	{
		log("\n");
		log("    qlx_report_model_probe [options] [selection]\n");
		log("\n");
		log("Writes, for the selected cells and wires of the top module, one line per\n");
		log("object: its name, a tab, and the JSON of a record built for it.\n");
		log("\n");
		log("    -scopes <file>\n");
		log("        the instantiation path of the object's containing scope\n");
		log("\n");
		log("    -cells <file>\n");
		log("        for each cell, its cell record with its scope, then without one\n");
		log("\n");
		log("    -ports <file>\n");
		log("        for each port wire, its port record with every bit unconnected and:\n");
		log("        bit type reset when the bit's offset is odd, enable always; the\n");
		log("        cells on the bit's net with their scopes; level count offset + 1,\n");
		log("        written for output ports only. Also logs how many distinct\n");
		log("        records a pool keeps of the records built twice.\n");
		log("\n");
	}

	void execute(std::vector<std::string> args, RTLIL::Design *design) override
	{
		std::string scopes_file, cells_file, ports_file;
		size_t argidx;
		for (argidx = 1; argidx < args.size(); argidx++) {
			if (args[argidx] == "-scopes" && argidx + 1 < args.size()) {
				scopes_file = args[++argidx];
				continue;
			}
			if (args[argidx] == "-cells" && argidx + 1 < args.size()) {
				cells_file = args[++argidx];
				continue;
			}
			if (args[argidx] == "-ports" && argidx + 1 < args.size()) {
				ports_file = args[++argidx];
				continue;
			}
			break;
		}
		extra_args(args, argidx, design);

		RTLIL::Module *top = design->top_module();
		if (top == nullptr)
			log_cmd_error("The design has no top module.\n");

		ModuleHdlnameIndex index(top);
		index.index();
		// Records refer to their scopes, which must stay where they are.
		std::deque<Helper::Scope> scopes;
		auto scope_of = [&](auto *object) {
			scopes.push_back(Helper::Scope{index.containing_scope(object).first, top});
			return &scopes.back();
		};

		Helper::with_location_errors_as_command_errors([&] {
			if (!scopes_file.empty()) {
				std::map<std::string, std::string> lines;
				for (auto cell : top->selected_cells())
					lines[log_id(cell->name)] = json11::Json(scope_of(cell)->to_json()).dump();
				for (auto wire : top->selected_wires())
					lines[log_id(wire->name)] = json11::Json(scope_of(wire)->to_json()).dump();
				write_lines(scopes_file, lines);
			}
			if (!cells_file.empty()) {
				std::map<std::string, std::string> lines;
				for (auto cell : top->selected_cells()) {
					Helper::Cell record = cell_record(cell, scope_of(cell));
					std::string line = json11::Json(record.to_json()).dump();
					record.scope = nullptr;
					lines[log_id(cell->name)] = line + "\t" + json11::Json(record.to_json()).dump();
				}
				write_lines(cells_file, lines);
			}
			if (!ports_file.empty())
				write_ports(top, ports_file, scope_of);
		});
	}

	static Helper::Cell cell_record(RTLIL::Cell *cell, const Helper::Scope *scope)
	{
		Helper::Cell record;
		record.cell = cell;
		record.name = log_id(cell->name);
		record.type = log_id(cell->type);
		if (cell->has_attribute(ID::src))
			record.verific_location = Helper::parse_location(
			  cell->get_string_attribute(ID::src), stringf("the src attribute of cell `%s'", log_id(cell->name)));
		record.scope = scope;
		return record;
	}

	template <typename ScopeOf> void write_ports(RTLIL::Module *top, const std::string &file, ScopeOf &scope_of)
	{
		SigMap sigmap(top);
		dict<RTLIL::SigBit, std::vector<RTLIL::Cell *>> cells_on_net;
		for (auto cell : top->cells())
			for (auto &conn : cell->connections())
				for (auto bit : sigmap(conn.second))
					cells_on_net[bit].push_back(cell);

		std::map<std::string, std::string> lines;
		pool<Helper::Port> distinct;
		int built = 0;
		for (auto wire : top->selected_wires()) {
			if (!wire->port_input && !wire->port_output)
				continue;
			pool<RTLIL::SigBit> bits;
			for (int i = 0; i < wire->width; i++)
				bits.insert(RTLIL::SigBit(wire, i));
			Helper::Port port({wire, bits});
			for (int i = 0; i < wire->width; i++) {
				int offset = wire->start_offset + i;
				port.bit_types[offset] = Helper::PortBitProperties{i % 2 == 1, true};
				auto found = cells_on_net.find(sigmap(RTLIL::SigBit(wire, i)));
				if (found != cells_on_net.end())
					for (auto cell : found->second)
						port.connected_cells[offset].insert(cell_record(cell, scope_of(cell)));
				port.missing_registration_levels[offset] = i + 1;
			}
			port.with_missing_registration_levels = wire->port_output;
			lines[log_id(wire->name)] = json11::Json(port.to_json()).dump();

			Helper::Port copy = port;
			distinct.insert(port);
			distinct.insert(copy);
			built += 2;
		}
		write_lines(file, lines);
		log("Pool of port records: %d distinct of %d built.\n", GetSize(distinct), built);
	}

	static void write_lines(const std::string &file, const std::map<std::string, std::string> &lines)
	{
		std::string content;
		for (auto &[name, json] : lines)
			content += name + "\t" + json + "\n";
		write_file(file, content);
	}
} ReportModelProbePass;

PRIVATE_NAMESPACE_END
