// Choosing the port wires that the analysis examines.
#pragma once

#include "kernel/yosys.h"

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// Sets `port_wires` to the selected wires of `mod` that are ports (inputs,
// outputs or inouts), in the order of Module::selected_wires(), which walks
// the module's wires. Returns whether the module is wholly selected, so that
// they are all of its ports: such a module needs no lookup per wire.
//
// A wire of negative width (which Yosys's Verilog front end makes of a
// range that wraps past 32 bits) ends the command with an error naming it:
// the analysis sizes its tables by wire widths.
inline bool get_selected_port_wires(RTLIL::Module *mod, std::vector<RTLIL::Wire *> &port_wires)
{
	port_wires.clear();
	const bool whole_module = mod->design->selected_whole_module(mod);
	for (RTLIL::Wire *wire : mod->wires()) {
		if (wire->width < 0)
			log_cmd_error("Wire `%s' in module `%s' has a negative width (%d): the design is invalid.\n",
			              log_id(wire->name), log_id(mod->name), wire->width);
		if ((wire->port_input || wire->port_output) && (whole_module || mod->selected(wire)))
			port_wires.push_back(wire);
	}
	return whole_module;
}

PRIVATE_NAMESPACE_END
