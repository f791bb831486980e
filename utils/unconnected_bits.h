// Which port bits of a module are unconnected: the rules, and the analysis
// of a design that applies them.
//
// The rules ask four questions of a port bit's net (does a cell read it,
// drive it, does it hold a bit of a module input, of a module output) of a
// connectivity index that offers `sigmap` and has_consumers_if_asked,
// has_drivers_if_asked, has_inputs_if_asked and has_outputs_if_asked on a
// one-bit signal. The command asks PortNetIndex, which indexes only the
// nets of the port bits and answers only what these rules ask; the tests
// ask the host's ModWalker, which indexes every net, the same questions.
#pragma once

#include "kernel/yosys.h"
#include "utils/port_net_index.h"
#include "utils/port_wires.h"

#include <algorithm>

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// The canonical bits of the inouts among `port_wires` that share their net
// with at least one other bit of `port_wires` (of any port, this one
// included).
template <typename Connectivity>
pool<RTLIL::SigBit> get_inout_bits_directly_connected_to_input_or_ouptut_ports(
  const Connectivity &connectivity, const std::vector<RTLIL::Wire *> &port_wires)
{
	pool<RTLIL::SigBit> result;
	if (std::none_of(port_wires.begin(), port_wires.end(),
	                 [](RTLIL::Wire *wire) { return wire->port_input && wire->port_output; }))
		return result;

	dict<RTLIL::SigBit, int> port_bit_usage;
	for (auto wire : port_wires)
		for (auto bit : connectivity.sigmap(wire))
			port_bit_usage[bit]++;

	for (auto wire : port_wires)
		if (wire->port_input && wire->port_output)
			for (auto bit : connectivity.sigmap(wire))
				if (port_bit_usage.at(bit) >= 2)
					result.insert(bit);
	return result;
}

// Adds to `unconnected_ports` every wire of `port_wires` (the selected port
// wires of the module that `connectivity` is set up for) that has unconnected
// bits, with those bits, in rising offset. On the bit's net:
//   an input bit is connected when a cell reads it or it holds an output bit;
//   an output bit when a cell drives it, it holds an input bit or is constant;
//   an inout bit when a cell reads or drives it, it is constant, or it holds
//   another bit of `port_wires`.
template <typename Connectivity>
void add_unconnected_port_bits(const Connectivity &connectivity, const std::vector<RTLIL::Wire *> &port_wires,
                               dict<RTLIL::Wire *, pool<RTLIL::SigBit>> &unconnected_ports)
{
	const pool<RTLIL::SigBit> inout_bits_directly_connected_to_input_or_ouptut_ports =
	  get_inout_bits_directly_connected_to_input_or_ouptut_ports(connectivity, port_wires);

	for (auto wire : port_wires) {
		const bool is_input = wire->port_input && !wire->port_output;
		const bool is_output = wire->port_output && !wire->port_input;

		pool<RTLIL::SigBit> unconnected_bits;
		for (int i = 0; i < wire->width; i++) {
			const RTLIL::SigBit wirebit(wire, i);
			const RTLIL::SigSpec bit = connectivity.sigmap(wirebit);
			bool connected;
			if (is_input)
				connected = connectivity.has_consumers_if_asked(bit) || connectivity.has_outputs_if_asked(bit);
			else if (is_output)
				connected = connectivity.has_drivers_if_asked(bit) || connectivity.has_inputs_if_asked(bit) ||
				            bit.is_fully_const();
			else
				connected = connectivity.has_consumers_if_asked(bit) || connectivity.has_drivers_if_asked(bit) ||
				            bit.is_fully_const() ||
				            inout_bits_directly_connected_to_input_or_ouptut_ports.count(bit.as_bit());
			if (!connected)
				unconnected_bits.insert(wirebit);
		}
		if (!unconnected_bits.empty())
			unconnected_ports[wire] = std::move(unconnected_bits);
	}
}

// What the analysis of a design finds.
struct UnconnectedPortsAnalysis {
	// The unconnected bits of every selected port wire that has any.
	dict<RTLIL::Wire *, pool<RTLIL::SigBit>> unconnected_ports;
	// The first cell met of each type that neither the design nor the host
	// knows (newest first, as the host's dict iterates): such cells read and
	// drive all they touch.
	dict<RTLIL::IdString, RTLIL::Cell *> first_cell_of_unknown_type;
};

// The unconnected bits of the selected port wires of every selected module
// (boxed modules as `boxes` says), port wire by port wire.
inline UnconnectedPortsAnalysis find_unconnected_ports(RTLIL::Design *design, RTLIL::SelectBoxes boxes)
{
	// One index for the run, set up again for each module: it holds the
	// design's cell-type table and, per module, only the nets of its
	// selected port bits.
	PortNetIndex connectivity(design);
	const std::vector<RTLIL::Module *> modules = design->selected_modules(RTLIL::SELECT_ALL, boxes);
	// Room for an entry per port: as the host's dict grows, it copies its
	// entries, pools and all.
	dict<RTLIL::Wire *, pool<RTLIL::SigBit>> unconnected_ports;
	size_t ports = 0;
	for (RTLIL::Module *mod : modules)
		ports += mod->ports.size();
	unconnected_ports.reserve(ports);
	std::vector<RTLIL::Wire *> port_wires;
	for (RTLIL::Module *mod : modules) {
		const bool whole_module = get_selected_port_wires(mod, port_wires);
		connectivity.setup(mod, port_wires, whole_module);
		add_unconnected_port_bits(connectivity, port_wires, unconnected_ports);
	}
	return {std::move(unconnected_ports), connectivity.first_cell_of_unknown_type()};
}

PRIVATE_NAMESPACE_END
