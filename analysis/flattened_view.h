// The design's top as flatten would make it, worked out through the
// hierarchy instead of by flattening: the nets of the flattened top that
// hold its own ports and the ports of every instance that flatten would
// inline, and what each net holds, without a copy of a cell.
//
// Each module is indexed once, as a part (PortNetIndex::setup_as_part): the
// nets of its ports and of the connections of its instances, with what its
// own cells and processes make of them. Every instance then places a copy of
// its module's nets, which its connections join to the nets of its parent
// (or a constant drives), as the connections that flatten makes would. The
// same parts give each module's own ports with the hierarchy kept, where
// the ports of its instances read and drive as cells do.
//
// A process is lowered as the module that holds it sees its nets, as proc
// before flatten would lower it: where an instance's connections join two
// nets that a latch's feedback compares, the latch that proc would find
// after flatten is not found.
#pragma once

#include "kernel/yosys.h"
#include "analysis/instance_ports.h"
#include "analysis/port_net_index.h"
#include "analysis/port_wires.h"
#include "analysis/rules.h"
#include "analysis/unconnected_bits.h"
#include "helpers/netlist.h"

#include <map>

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// Whether flatten inlines the instances of `mod` (a module of the design,
// not a box): those of other types stay cells.
inline bool inlined_by_flatten(const RTLIL::Module *mod) { return mod != nullptr && !mod->get_blackbox_attribute(); }

// Why the flattened view cannot be worked out through the hierarchy of
// `design`, where flatten would make more of it than this view knows; empty
// where it can.
inline std::string why_not_through_hierarchy(RTLIL::Design *design)
{
	if (!design->full_selection())
		return "only a part of the design is selected";
	if (design->top_module() == nullptr)
		return "the design has no top module";
	if (!inlined_by_flatten(design->top_module()))
		return "its top module is a box";
	for (RTLIL::Module *mod : design->modules()) {
		if (!inlined_by_flatten(mod))
			continue;
		if (mod->get_bool_attribute(ID::keep_hierarchy))
			return stringf("module `%s' keeps its hierarchy", log_id(mod->name));
		for (RTLIL::Wire *wire : mod->wires())
			if ((wire->port_input || wire->port_output) && !wire->name.isPublic())
				return stringf("port `%s' of module `%s' has no public name", log_id(wire->name), log_id(mod->name));
		for (RTLIL::Cell *cell : mod->cells()) {
			const bool inlined = inlined_by_flatten(design->module(cell->type));
			if (inlined && cell->get_bool_attribute(ID::keep_hierarchy))
				return stringf("cell `%s' in module `%s' keeps its hierarchy", log_id(cell->name), log_id(mod->name));
			if (cell->type == ID($scopeinfo))
				return stringf("module `%s' was flattened before", log_id(mod->name));
			// (A front end may give a cell the hdlname of its own name, as
			// slang's does, "genblk1 u0" of "genblk1.u0", which names it as
			// its name does.)
			if ((inlined || Helper::names_instance(cell)) &&
			    (!cell->name.isPublic() ||
			     (cell->has_attribute(ID::hdlname) &&
			      join_path(cell->get_hdlname_attribute(), ".") != cell->name.unescape())))
				return stringf("instance `%s' in module `%s' is named by Yosys", log_id(cell->name), log_id(mod->name));
		}
	}
	return "";
}

struct FlattenedView {
private:
	// A module as a part of the flattened design: the nets of its ports'
	// bits and of its instances' connections, numbered from 0, with what
	// its own cells, processes and constants make of them.
	struct Part {
		std::vector<RTLIL::Wire *> port_wires;
		std::vector<int> net_of_port_bit; // the bits of port_wires, one after the other
		std::vector<uint8_t> facts;       // by net
		// An instance that flatten inlines, and for each of its module's
		// port bits, the net of this module that the instance connects it
		// to, or one of these:
		static constexpr int unconnected = -1, tied = -2;
		struct Instance {
			RTLIL::Cell *cell;
			RTLIL::Module *module;
			std::vector<int> nets;
		};
		std::vector<Instance> instances;
	};
	std::map<RTLIL::Module *, Part> parts;

public:
	RTLIL::Module *top;
	// The ports of every instance that flatten would inline, depth first,
	// then the top's own (scope empty), as flattened_ports_of would find
	// them in the flattened top; their wires are the ports of the modules.
	std::vector<FlattenedPort> ports;
	// The cells of the flattened top that name instances, as a netlist
	// writes them: the top's own that stay cells, and for each instance that
	// flatten inlines, its $scopeinfo cell and the cells that stay cells
	// inside it.
	json11::Json::object netlist_cells;

	// Works the view out for the top of `design`, which
	// why_not_through_hierarchy allows; `index` is set up for each module
	// on the way.
	FlattenedView(RTLIL::Design *design, PortNetIndex &index) : top(design->top_module())
	{
		// Every module that flatten would inline, and the top, indexed once,
		// each with its port wires at hand for the instances of it.
		pool<RTLIL::IdString> inlined;
		for (RTLIL::Module *mod : design->modules())
			if (inlined_by_flatten(mod)) {
				inlined.insert(mod->name);
				get_selected_port_wires(mod, parts[mod].port_wires);
			}
		for (RTLIL::Module *mod : design->modules())
			if (inlined_by_flatten(mod))
				index_part(mod, inlined, index, parts.at(mod));
		const Part &top_part = parts.at(top);
		add_nets(top_part, true);
		for (RTLIL::Cell *cell : top->cells())
			if (Helper::names_instance(cell) && !inlined.count(cell->type))
				netlist_cells[cell->name.unescape()] = Helper::netlist_cell(cell);
		std::vector<std::string> scope;
		place_instances(top_part, 0, scope);
		add_ports(top_part, 0, scope, top);
		flatten_paths();
	}

	// The nets of a module's port bits (`port_wires`, one wire after the
	// other, `net_of_bit`) and what each holds (`facts`), answering as a
	// PortNetIndex set up for the module's ports would where nets join
	// constants: a net that a constant drives is the constant.
	struct PortNets {
		const std::vector<int> &net_of_bit;
		const std::vector<uint8_t> &facts;
		dict<RTLIL::Wire *, int> first_bit_of_wire;

		PortNets(const std::vector<RTLIL::Wire *> &port_wires, const std::vector<int> &net_of_bit,
		         const std::vector<uint8_t> &facts)
		        : net_of_bit(net_of_bit), facts(facts)
		{
			int start = 0;
			for (RTLIL::Wire *wire : port_wires) {
				first_bit_of_wire[wire] = start;
				start += wire->width;
			}
		}
		PortNetIndex::FactIndex fact_of_port_bit(const RTLIL::SigBit &bit) const
		{
			const int net = net_of_bit[first_bit_of_wire.at(bit.wire) + bit.offset];
			return facts[net] & TIED_TO_CONSTANT ? -1 : net;
		}
		bool holds_any_if_asked(PortNetIndex::FactIndex net, uint8_t wanted) const
		{
			return net >= 0 && (facts[net] & wanted) != 0;
		}
		static bool is_constant(PortNetIndex::FactIndex net) { return net < 0; }
	};

	// The unconnected bits of the top's ports by the rules of rules.h, as
	// find_unconnected_ports finds them in the flattened top.
	dict<RTLIL::Wire *, pool<RTLIL::SigBit>> unconnected_top_ports() const
	{
		const Part &top_part = parts.at(top);
		std::vector<int> net_of_top_bit;
		for (size_t i = 0; i < ports.size(); i++)
			if (ports[i].scope.empty())
				for (int offset = 0; offset < ports[i].wire->width; offset++)
					net_of_top_bit.push_back(net_of(ports[i], offset));
		dict<RTLIL::Wire *, pool<RTLIL::SigBit>> unconnected;
		add_unconnected_port_bits(PortNets(top_part.port_wires, net_of_top_bit, facts), top_part.port_wires,
		                          unconnected);
		return unconnected;
	}

	// The unconnected bits of the ports of every selected module with the
	// hierarchy kept, by the rules of rules.h, as find_unconnected_ports
	// finds them: the nets of its part, where the ports of its instances
	// read and drive as the cells that they are there do.
	dict<RTLIL::Wire *, pool<RTLIL::SigBit>> unconnected_module_ports(RTLIL::Design *design) const
	{
		dict<RTLIL::Wire *, pool<RTLIL::SigBit>> unconnected;
		for (RTLIL::Module *mod : design->selected_modules(RTLIL::SELECT_ALL, RTLIL::SB_UNBOXED_WARN)) {
			const Part &part = parts.at(mod);
			std::vector<uint8_t> module_facts = part.facts;
			for (const Part::Instance &instance : part.instances) {
				size_t bit = 0;
				for (RTLIL::Wire *port : parts.at(instance.module).port_wires) {
					const uint8_t read_and_driven = (port->port_input ? CONSUMED : 0) | (port->port_output ? DRIVEN : 0);
					for (int i = 0; i < port->width; i++, bit++)
						if (instance.nets[bit] >= 0)
							module_facts[instance.nets[bit]] |= read_and_driven;
				}
			}
			add_unconnected_port_bits(PortNets(part.port_wires, part.net_of_port_bit, module_facts), part.port_wires,
			                          unconnected);
		}
		return unconnected;
	}

	// The nets of the ports, for find_unconnected_flattened_ports.
	PortNetIndex::FactIndex net_of(const FlattenedPort &port, int offset) const
	{
		return net_of_bit(first_bit[&port - ports.data()] + offset);
	}
	bool holds_any_if_asked(PortNetIndex::FactIndex net, uint8_t wanted) const { return (facts[net] & wanted) != 0; }

private:

	InstancePaths paths;

	// The nets of the flattened top, merged as a union-find forest: each
	// net's parent, and at a root, what the merged net holds.
	std::vector<int> parent;
	std::vector<uint8_t> facts;
	// The net of each port bit, from first_bit[port] on (by port, as in
	// `ports`).
	std::vector<int> first_bit;
	std::vector<int> net_of_port_bit;

	void index_part(RTLIL::Module *mod, const pool<RTLIL::IdString> &inlined, PortNetIndex &index, Part &part)
	{
		std::vector<PortNetIndex::ExaminedWire> examined;
		pool<RTLIL::Wire *> seen;
		for (RTLIL::Wire *wire : part.port_wires)
			if (seen.insert(wire).second)
				examined.push_back({wire, direction_of(wire)});
		RTLIL::Design *design = mod->design;
		for (RTLIL::Cell *cell : mod->cells()) {
			if (!inlined.count(cell->type))
				continue;
			part.instances.push_back({cell, design->module(cell->type), {}});
			for (const auto &[port, signal] : cell->connections())
				for (const RTLIL::SigChunk &chunk : signal.chunks())
					if (chunk.wire != nullptr && seen.insert(chunk.wire).second)
						examined.push_back({chunk.wire, PortDirection::INOUT});
		}
		index.setup_as_part(mod, examined, inlined);
		part.facts.resize(index.net_count());
		for (int net = 0; net < index.net_count(); net++)
			for (uint8_t fact : {DRIVEN, CONSUMED, HOLDS_INPUT, HOLDS_OUTPUT, TIED_TO_CONSTANT})
				if (index.holds_any_if_asked(net, fact))
					part.facts[net] |= fact;
		for (RTLIL::Wire *wire : part.port_wires)
			for (int i = 0; i < wire->width; i++)
				part.net_of_port_bit.push_back(index.fact_of_port_bit(RTLIL::SigBit(wire, i)));
		for (Part::Instance &instance : part.instances) {
			for (RTLIL::Wire *port : parts.at(instance.module).port_wires) {
				const RTLIL::SigSpec *signal = instance.cell->connections().count(port->name)
				                                       ? &instance.cell->connections().at(port->name)
				                                       : nullptr;
				for (int i = 0; i < port->width; i++) {
					if (signal == nullptr || i >= signal->size())
						instance.nets.push_back(Part::unconnected);
					else if ((*signal)[i].wire == nullptr)
						instance.nets.push_back(Part::tied);
					else
						instance.nets.push_back(index.fact_of_port_bit((*signal)[i]));
				}
			}
		}
	}

	// Adds a copy of the nets of `part`; where it is not the top, its
	// module's ports are no ports of the flattened design.
	int add_nets(const Part &part, bool is_top)
	{
		const int base = GetSize(parent);
		for (size_t net = 0; net < part.facts.size(); net++) {
			parent.push_back(GetSize(parent));
			facts.push_back(is_top ? part.facts[net] : part.facts[net] & ~(HOLDS_INPUT | HOLDS_OUTPUT));
		}
		return base;
	}

	// A net's root, halving the path to it on the way. A net's parent comes
	// before it, so that once every instance is placed, one pass in order
	// points each net at its root (flatten_paths).
	int root(int net)
	{
		while (parent[net] != net) {
			parent[net] = parent[parent[net]];
			net = parent[net];
		}
		return net;
	}

	void join(int a, int b)
	{
		a = root(a);
		b = root(b);
		if (a == b)
			return;
		if (a > b)
			std::swap(a, b);
		parent[b] = a;
		facts[a] |= facts[b];
	}

	void flatten_paths()
	{
		for (size_t net = 0; net < parent.size(); net++)
			parent[net] = parent[parent[net]];
	}

	// The merged net of a port bit, once the paths are flattened.
	int net_of_bit(int bit) const { return parent[net_of_port_bit[bit]]; }

	// The ports of `part`'s module, whose nets start at `base`, as the
	// instance at `scope` holds them (the top's where it is empty).
	void add_ports(const Part &part, int base, const std::vector<std::string> &scope, RTLIL::Module *mod)
	{
		int bit = 0;
		for (RTLIL::Wire *wire : part.port_wires) {
			ports.push_back({wire, direction_of(wire), scope, wire->name.unescape(), mod->name.unescape(), paths.of(scope)});
			first_bit.push_back(GetSize(net_of_port_bit));
			for (int i = 0; i < wire->width; i++)
				net_of_port_bit.push_back(base + part.net_of_port_bit[bit++]);
		}
	}

	// Places the instances of `part`, whose nets start at `base`, below
	// `scope`, depth first.
	void place_instances(const Part &part, int base, std::vector<std::string> &scope)
	{
		for (const Part::Instance &instance : part.instances) {
			const Part &inner = parts.at(instance.module);
			const int inner_base = add_nets(inner, false);
			for (size_t bit = 0; bit < instance.nets.size(); bit++) {
				const int inner_net = inner_base + inner.net_of_port_bit[bit];
				if (instance.nets[bit] >= 0)
					join(base + instance.nets[bit], inner_net);
				else if (instance.nets[bit] == Part::tied)
					facts[root(inner_net)] |= TIED_TO_CONSTANT;
			}
			// The instance's names, as flatten takes them: its hdlname's,
			// where it has one (a front end's of an instance in a generate
			// block, "genblk1 u0", whose name is "genblk1.u0"), else its own.
			std::vector<std::string> names = instance.cell->get_hdlname_attribute();
			if (names.empty())
				names.push_back(instance.cell->name.unescape());
			scope.insert(scope.end(), names.begin(), names.end());
			add_ports(inner, inner_base, scope, instance.module);
			add_netlist_cells(instance.module, scope);
			place_instances(inner, inner_base, scope);
			scope.resize(scope.size() - names.size());
		}
	}

	// The cells that flatten leaves in the top for the instance at `scope`
	// of `mod`: its $scopeinfo cell, named by the path (and by hdlname below
	// the first level), and the cells inside that stay cells, named by the
	// path and their own names.
	void add_netlist_cells(RTLIL::Module *mod, const std::vector<std::string> &scope)
	{
		const std::string path = join_path(scope, ".");
		json11::Json::object attributes{{"module", Helper::netlist_value(RTLIL::Const(mod->name.unescape()))}};
		if (scope.size() > 1)
			attributes["hdlname"] = Helper::netlist_value(RTLIL::Const(join_path(scope, " ")));
		netlist_cells[path] = json11::Json::object{{"type", "$scopeinfo"}, {"attributes", attributes}};
		for (RTLIL::Cell *cell : mod->cells()) {
			if (!Helper::names_instance(cell) || inlined_by_flatten(mod->design->module(cell->type)))
				continue;
			const std::string name = cell->name.unescape();
			json11::Json::object cell_attributes = Helper::netlist_attributes(cell, {ID::module});
			cell_attributes["hdlname"] = Helper::netlist_value(RTLIL::Const(join_path(scope, " ") + " " + name));
			netlist_cells[path + "." + name] =
			        json11::Json::object{{"type", cell->type.unescape()}, {"attributes", cell_attributes}};
		}
	}
};

PRIVATE_NAMESPACE_END
