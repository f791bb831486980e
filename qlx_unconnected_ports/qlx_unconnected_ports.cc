// qlx_unconnected_ports: lists the port bits of the selected modules that
// nothing reads (inputs), nothing drives (outputs) or that float (inouts), and
// writes them as unconnected_ports.json and unconnected_ports.txt.

#include "kernel/yosys.h"

#include "helpers/port.h"
#include "utils/file_utils.h"
#include "utils/unconnected_bits.h"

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

		const dict<RTLIL::Wire *, pool<RTLIL::SigBit>> unconnected_ports =
		  find_unconnected_ports(design, RTLIL::SB_UNBOXED_WARN);

		Helper::with_location_errors_as_command_errors([&] {
			if (json_mode)
				print_output_as_json(unconnected_ports, output_dir);
			if (text_mode)
				print_output_as_text(unconnected_ports, output_dir);
		});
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
