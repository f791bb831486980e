// A benchmark-only plug-in, never installed: qlx_bench_touch reads what any
// analysis of port connectivity must read at least once (the flags of every
// wire and every bit of every cell connection of the selected modules) and
// does nothing else, so that the benchmark can set the command's analysis
// beside the bare cost of walking the design.

#include "kernel/yosys.h"

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

struct BenchTouchPass : public Pass {
	BenchTouchPass() : Pass("qlx_bench_touch", "walk every wire and cell connection (benchmark only)") {}

	void help() override
	{
		log("\n");
		log("    qlx_bench_touch [selection]\n");
		log("\n");
		log("Reads the port flags of every wire and every bit of every cell connection of\n");
		log("the selected modules, and logs how many port wires and connected wire bits\n");
		log("it saw.\n");
		log("\n");
	}

	void execute(std::vector<std::string> args, RTLIL::Design *design) override
	{
		extra_args(args, 1, design);
		size_t port_wires = 0, wire_bits = 0;
		for (auto mod : design->selected_modules(RTLIL::SELECT_ALL, RTLIL::SB_UNBOXED_WARN)) {
			for (auto wire : mod->wires())
				port_wires += wire->port_input || wire->port_output;
			for (auto cell : mod->cells())
				for (auto &[port, signal] : cell->connections())
					for (int i = 0, width = signal.size(); i < width; i++)
						wire_bits += signal[i].wire != nullptr;
		}
		log("%zu port wires, %zu connected wire bits.\n", port_wires, wire_bits);
	}
} BenchTouchPass;

PRIVATE_NAMESPACE_END
