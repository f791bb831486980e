// Which port bits of a module are unconnected: the rules of rules.h applied
// to the nets of the selected port bits, and the analysis of a design.
#pragma once

#include "kernel/yosys.h"
#include "analysis/port_net_index.h"
#include "analysis/port_wires.h"
#include "analysis/rules.h"

#include <algorithm>

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// The connectivity that the rules are applied to is a PortNetIndex set up
// for a module, or anything that answers as it does for the module's port
// bits: fact_of_port_bit, holds_any_if_asked and is_constant (the flattened
// view of flattened_view.h, say).

// The inout bits among `port_wires` whose net holds at least one other bit
// of `port_wires` (of any port, this one included). Returns the facts of
// those bits' nets, which is how the rules know them.
template <typename Connectivity>
pool<PortNetIndex::FactIndex> get_inout_bits_directly_connected_to_input_or_ouptut_ports(
  const Connectivity &connectivity, const std::vector<RTLIL::Wire *> &port_wires)
{
	using FactIndex = PortNetIndex::FactIndex;
	pool<FactIndex> result;
	if (std::none_of(port_wires.begin(), port_wires.end(),
	                 [](RTLIL::Wire *wire) { return direction_of(wire) == PortDirection::INOUT; }))
		return result;

	dict<FactIndex, int> port_bit_usage;
	for (auto wire : port_wires)
		for (int i = 0; i < wire->width; i++)
			port_bit_usage[connectivity.fact_of_port_bit(RTLIL::SigBit(wire, i))]++;

	for (auto wire : port_wires)
		if (direction_of(wire) == PortDirection::INOUT)
			for (int i = 0; i < wire->width; i++) {
				const FactIndex net = connectivity.fact_of_port_bit(RTLIL::SigBit(wire, i));
				if (port_bit_usage.at(net) >= 2)
					result.insert(net);
			}
	return result;
}

// Adds to `unconnected_ports` every wire of `port_wires` (the selected port
// wires of the module that `connectivity` is set up for) that has unconnected
// bits by the rules of rules.h, with those bits, in rising offset.
template <typename Connectivity>
void add_unconnected_port_bits(const Connectivity &connectivity, const std::vector<RTLIL::Wire *> &port_wires,
                               dict<RTLIL::Wire *, pool<RTLIL::SigBit>> &unconnected_ports)
{
	using FactIndex = PortNetIndex::FactIndex;
	const pool<FactIndex> inout_bits_directly_connected_to_input_or_ouptut_ports =
	  get_inout_bits_directly_connected_to_input_or_ouptut_ports(connectivity, port_wires);

	for (auto wire : port_wires) {
		const PortDirection direction = direction_of(wire);
		const uint8_t connecting_facts = facts_that_connect(direction);
		pool<RTLIL::SigBit> unconnected_bits;
		for (int i = 0; i < wire->width; i++) {
			const RTLIL::SigBit wirebit(wire, i);
			const FactIndex net = connectivity.fact_of_port_bit(wirebit);
			const bool connected =
			  connectivity.holds_any_if_asked(net, connecting_facts) ||
			  (connectivity.is_constant(net) && constant_connects(direction)) ||
			  (direction == PortDirection::INOUT && inout_bits_directly_connected_to_input_or_ouptut_ports.count(net));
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
// (boxed modules as `boxes` says), port wire by port wire, with
// `connectivity`, an index of the design that is set up again for each
// module: it holds the design's cell-type table and, per module, only the
// nets of its selected port bits.
inline UnconnectedPortsAnalysis find_unconnected_ports(RTLIL::Design *design, RTLIL::SelectBoxes boxes,
                                                       PortNetIndex &connectivity)
{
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

inline UnconnectedPortsAnalysis find_unconnected_ports(RTLIL::Design *design, RTLIL::SelectBoxes boxes)
{
	PortNetIndex connectivity(design);
	return find_unconnected_ports(design, boxes, connectivity);
}

PRIVATE_NAMESPACE_END
