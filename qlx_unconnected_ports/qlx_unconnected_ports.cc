// qlx_unconnected_ports: lists the port bits of the selected modules that
// nothing reads (inputs), nothing drives (outputs) or that float (inouts), and
// writes them as unconnected_ports.json and unconnected_ports.txt.

#include "kernel/modtools.h"
#include "kernel/yosys.h"

#include "helpers/port.h"
#include "utils/file_utils.h"

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

struct UnconnectedPortsPass : public Pass {
	UnconnectedPortsPass() : Pass("qlx_unconnected_ports", "List all unconnected ports (both fully and partially unconnected)") {}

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
		log("\n");
		log("Requires to run the following passes before:\n");
		log("  - proc -noopt\n");
		log("  - qlx_opt\n");
		log("  - flatten\n");
		log("\n");
	}

	void execute(std::vector<std::string> args, RTLIL::Design *design) override
	{
		log_header(design, "Executing qlx_unconnected_ports pass...\n");

		bool json_mode = false;
		bool text_mode = false;
		std::string output_dir = ".tovad/flawscout";

		size_t argidx;
		for (argidx = 1; argidx < args.size(); argidx++) {
			if (args[argidx] == "-json") {
				json_mode = true;
				continue;
			}
			if (args[argidx] == "-text") {
				text_mode = true;
				continue;
			}
			if (args[argidx] == "-outputdir" && argidx + 1 < args.size()) {
				output_dir = args[++argidx];
				continue;
			}
			break;
		}
		extra_args(args, argidx, design, true);

		ModWalker walker(design);
		dict<RTLIL::Wire *, pool<RTLIL::SigBit>> unconnected_ports;
		for (auto mod : design->selected_modules(RTLIL::SELECT_ALL, RTLIL::SB_UNBOXED_WARN))
			find_unconnected_ports(walker, mod, unconnected_ports);

		Helper::with_location_errors_as_command_errors([&] {
			if (json_mode)
				print_output_as_json(unconnected_ports, output_dir);
			if (text_mode)
				print_output_as_text(unconnected_ports, output_dir);
		});
	}

	// Adds to `unconnected_ports` the port wires of `mod` that have
	// unconnected bits, with those bits. Bits are compared on their nets
	// (canonical bits of the walker's sigmap).
	void find_unconnected_ports(ModWalker &walker, RTLIL::Module *mod,
	                            dict<RTLIL::Wire *, pool<RTLIL::SigBit>> &unconnected_ports)
	{
		walker.setup(mod);
		const pool<RTLIL::SigBit> inout_bits_directly_connected_to_input_or_ouptut_ports =
		  get_inout_bits_directly_connected_to_input_or_ouptut_ports(walker, mod);

		for (auto wire : mod->selected_wires()) {
			const bool is_input = wire->port_input && !wire->port_output;
			const bool is_output = wire->port_output && !wire->port_input;
			const bool is_inout = wire->port_input && wire->port_output;
			if (!is_input && !is_output && !is_inout)
				continue;

			pool<RTLIL::SigBit> unconnected_bits;
			for (int i = 0; i < wire->width; i++) {
				RTLIL::SigBit wirebit(wire, i);
				RTLIL::SigSpec bit = walker.sigmap(wirebit);
				bool connected;
				if (is_input)
					connected = walker.has_consumers(bit) || walker.has_outputs(bit);
				else if (is_output)
					connected = walker.has_drivers(bit) || walker.has_inputs(bit) || bit.is_fully_const();
				else
					connected = walker.has_consumers(bit) || walker.has_drivers(bit) || bit.is_fully_const() ||
					            inout_bits_directly_connected_to_input_or_ouptut_ports.count(bit.as_bit());
				if (!connected)
					unconnected_bits.insert(wirebit);
			}
			if (!unconnected_bits.empty())
				unconnected_ports[wire] = unconnected_bits;
		}
	}

	// The canonical bits of the selected inout ports of `mod` that share their
	// net with at least one other selected port bit (of any port, this one
	// included).
	pool<RTLIL::SigBit> get_inout_bits_directly_connected_to_input_or_ouptut_ports(const ModWalker &walker,
	                                                                                RTLIL::Module *mod)
	{
		dict<RTLIL::SigBit, int> port_bit_usage;
		const std::vector<RTLIL::Wire *> wires = mod->selected_wires();
		for (auto wire : wires)
			if (wire->port_input || wire->port_output)
				for (auto bit : walker.sigmap(wire))
					port_bit_usage[bit]++;

		pool<RTLIL::SigBit> result;
		for (auto wire : wires)
			if (wire->port_input && wire->port_output)
				for (auto bit : walker.sigmap(wire))
					if (port_bit_usage.at(bit) >= 2)
						result.insert(bit);
		return result;
	}

	void print_output_as_json(dict<RTLIL::Wire *, pool<RTLIL::SigBit>> unconnected_ports, std::string output_dir)
	{
		json11::Json::array unconnected_ports_as_json;
		for (const auto &entry : unconnected_ports)
			unconnected_ports_as_json.push_back(Helper::Port(entry).to_json());
		write_file(output_dir + "/unconnected_ports.json", json11::Json(unconnected_ports_as_json).dump());
	}

	void print_output_as_text(dict<RTLIL::Wire *, pool<RTLIL::SigBit>> unconnected_ports, std::string output_dir)
	{
		std::string content = "Name|Unconnected bits|in?|out?|Module|Line\n";
		for (const auto &entry : unconnected_ports)
			content += stringf("%s\n", Helper::Port(entry).to_text());
		write_file(output_dir + "/unconnected_ports.txt", content);
	}
} UnconnectedPortsPass;

PRIVATE_NAMESPACE_END
