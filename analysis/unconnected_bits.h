// Which port bits of a module are unconnected: the rules, and the analysis
// of a design that applies them.
//
// The rules ask a connectivity index about the net of each port bit. The
// index offers a type `Net`; `net_of` a bit of a port wire; `is_constant` of
// a net, whether a constant drives it; and has_consumers_if_asked,
// has_drivers_if_asked, has_inputs_if_asked and has_outputs_if_asked of a
// net: does a cell read it, drive it, does it hold a bit of a module input,
// of a module output. The command asks PortNetIndex, which indexes only the
// nets of the port bits and answers only what these rules ask; the tests ask
// the host's ModWalker, which indexes every net, the same questions.
#pragma once

#include "kernel/yosys.h"
#include "analysis/port_net_index.h"
#include "analysis/port_wires.h"

#include <algorithm>

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// The nets of the inout bits among `port_wires` that hold at least one other
// bit of `port_wires` (of any port, this one included).
template <typename Connectivity>
pool<typename Connectivity::Net> get_inout_bits_directly_connected_to_input_or_ouptut_ports(
  const Connectivity &connectivity, const std::vector<RTLIL::Wire *> &port_wires)
{
	using Net = typename Connectivity::Net;
	pool<Net> result;
	if (std::none_of(port_wires.begin(), port_wires.end(),
	                 [](RTLIL::Wire *wire) { return wire->port_input && wire->port_output; }))
		return result;

	dict<Net, int> port_bit_usage;
	for (auto wire : port_wires)
		for (int i = 0; i < wire->width; i++)
			port_bit_usage[connectivity.net_of(RTLIL::SigBit(wire, i))]++;

	for (auto wire : port_wires)
		if (wire->port_input && wire->port_output)
			for (int i = 0; i < wire->width; i++) {
				const Net net = connectivity.net_of(RTLIL::SigBit(wire, i));
				if (port_bit_usage.at(net) >= 2)
					result.insert(net);
			}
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
	using Net = typename Connectivity::Net;
	const pool<Net> inout_bits_directly_connected_to_input_or_ouptut_ports =
	  get_inout_bits_directly_connected_to_input_or_ouptut_ports(connectivity, port_wires);

	for (auto wire : port_wires) {
		const bool is_input = wire->port_input && !wire->port_output;
		const bool is_output = wire->port_output && !wire->port_input;

		pool<RTLIL::SigBit> unconnected_bits;
		for (int i = 0; i < wire->width; i++) {
			const RTLIL::SigBit wirebit(wire, i);
			const Net net = connectivity.net_of(wirebit);
			bool connected;
			if (is_input)
				connected = connectivity.has_consumers_if_asked(net) || connectivity.has_outputs_if_asked(net);
			else if (is_output)
				connected = connectivity.has_drivers_if_asked(net) || connectivity.has_inputs_if_asked(net) ||
				            connectivity.is_constant(net);
			else
				connected = connectivity.has_consumers_if_asked(net) || connectivity.has_drivers_if_asked(net) ||
				            connectivity.is_constant(net) ||
				            inout_bits_directly_connected_to_input_or_ouptut_ports.count(net);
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
