// The ports of the instances that flatten removed, in the module that holds
// them now: which of their bits are unconnected once the design is
// flattened, and for each such bit, the chain of ports on its net that leads
// down to where it ends.
#pragma once

#include "kernel/yosys.h"
#include "analysis/port_net_index.h"
#include "analysis/rules.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// flatten keeps a wire's attributes, not its port flags: the flow marks the
// ports of every module with these before flattening, so that the wires that
// flatten makes of them tell their direction.
const char *const input_port_attribute = "\\qlx_port_input";
const char *const output_port_attribute = "\\qlx_port_output";

// A port of an instance (or of the flattened module itself, whose scope is
// empty) as a wire of the flattened module.
struct FlattenedPort {
	RTLIL::Wire *wire;
	PortDirection direction;
	std::vector<std::string> scope; // the instance path, as the wire's hdlname gives it
	std::string port;               // the port's name in its module
	std::string module;             // the identifier of the instance's module
	// The paths that lead to the instance, by their numbers (InstancePaths):
	// the module's own, "u1", "u1 u2", one longer than the scope is deep.
	std::vector<int> prefixes;
};

// Numbers the paths of the instances below a module: 0 for the module
// itself, and a number for each path below it, by its parent's number and
// its last name. A port keeps the numbers of the paths that lead to it,
// which a deep hierarchy's ports would hold as texts as long as they are
// deep.
struct InstancePaths {
	int number(int parent, const std::string &name)
	{
		return numbers.try_emplace({parent, name}, int(numbers.size()) + 1).first->second;
	}

	std::vector<int> of(const std::vector<std::string> &scope)
	{
		std::vector<int> path{0};
		for (const std::string &name : scope)
			path.push_back(number(path.back(), name));
		return path;
	}

private:
	std::map<std::pair<int, std::string>, int> numbers;
};

// The ports on an unconnected bit's net from the level below its own down
// to the deepest one in its instance or below (its last port), one per
// level; and how many ports the net ends at there: the other ports on it,
// in the port's instance or below, below which no port lies on it (the last
// port is one of them). A net that fans out to two instances that read
// nothing ends at two.
// A bit of the module's own input that an instance ties to a constant is
// unconnected however its net is read, as the module's report has it: its
// chain is `tied`, without hops.
struct PortChain {
	std::vector<int> bits;              // the bits of the port (offsets within its wire) with this chain
	std::vector<const FlattenedPort *> hops;
	int ends = 0;
	bool tied = false;
};

struct UnconnectedFlattenedPort {
	const FlattenedPort *port;
	std::vector<int> bits; // offsets within the wire, rising
	std::vector<PortChain> chains;
};

inline std::string join_path(const std::vector<std::string> &parts, const char *separator)
{
	std::string text;
	for (size_t i = 0; i < parts.size(); i++)
		text += (i ? separator : "") + parts[i];
	return text;
}


// The ports of `mod`'s instances (wires with an hdlname below an instance
// that a $scopeinfo cell names, marked as ports), and its own ports.
inline std::vector<FlattenedPort> flattened_ports_of(RTLIL::Module *mod)
{
	dict<std::string, std::string> module_of_scope; // by the scope's hdlname
	for (RTLIL::Cell *cell : mod->cells()) {
		if (cell->type != ID($scopeinfo) || !cell->has_attribute(ID::module))
			continue;
		const std::string hdlname = cell->get_string_attribute(ID::hdlname);
		module_of_scope[hdlname.empty() ? cell->name.unescape() : hdlname] = cell->get_string_attribute(ID::module);
	}
	std::vector<FlattenedPort> ports;
	InstancePaths paths;
	const RTLIL::IdString input_mark(input_port_attribute), output_mark(output_port_attribute);
	for (RTLIL::Wire *wire : mod->wires()) {
		if (wire->port_input || wire->port_output) {
			ports.push_back({wire, direction_of(wire), {}, wire->name.unescape(), mod->name.unescape(), {0}});
			continue;
		}
		const bool in = wire->get_bool_attribute(input_mark), out = wire->get_bool_attribute(output_mark);
		if (!in && !out)
			continue;
		std::vector<std::string> path = wire->get_hdlname_attribute();
		if (path.size() < 2)
			continue;
		std::string port = path.back();
		path.pop_back();
		auto found = module_of_scope.find(join_path(path, " "));
		if (found == module_of_scope.end())
			continue;
		std::vector<int> prefixes = paths.of(path);
		const PortDirection direction = in && out ? PortDirection::INOUT : in ? PortDirection::INPUT : PortDirection::OUTPUT;
		ports.push_back({wire, direction, std::move(path), std::move(port), found->second, std::move(prefixes)});
	}
	return ports;
}

// The unconnected bits of `ports`, by the rules of
// facts_that_connect_once_flattened, with their chains, where `nets` tells
// the net of each of their bits (net_of(port, offset), a number) and what it
// holds (holds_any_if_asked): a PortNetIndex set up for the flattened module
// that holds them (FlattenedModuleNets), or the flattened view that the
// hierarchy gives (flattened_view.h). The module's own ports have the bits
// that its report has (`own_unconnected`).
template <typename Nets>
std::vector<UnconnectedFlattenedPort>
find_unconnected_flattened_ports(const std::vector<FlattenedPort> &ports, const Nets &nets,
                                 const dict<RTLIL::Wire *, pool<RTLIL::SigBit>> &own_unconnected)
{
	using FactIndex = PortNetIndex::FactIndex;
	std::vector<UnconnectedFlattenedPort> result;
	pool<FactIndex> unconnected_nets;
	// The own bits that the report has, yet whose nets, built without
	// constants, connect them: a constant ties them (an instance's, as the
	// module's own would have made them unconnected with the hierarchy
	// kept too).
	std::set<std::pair<const FlattenedPort *, int>> tied_bits;
	for (const FlattenedPort &port : ports) {
		UnconnectedFlattenedPort found{&port, {}, {}};
		if (port.scope.empty()) {
			auto reported = own_unconnected.find(port.wire);
			if (reported == own_unconnected.end())
				continue;
			const uint8_t connecting =
			        facts_that_connect(port.direction) | (constant_connects(port.direction) ? TIED_TO_CONSTANT : 0);
			for (int i = 0; i < port.wire->width; i++) {
				if (!reported->second.count(RTLIL::SigBit(port.wire, i)))
					continue;
				found.bits.push_back(i);
				const FactIndex net = nets.net_of(port, i);
				if (nets.holds_any_if_asked(net, connecting))
					tied_bits.insert({&port, i});
				else
					unconnected_nets.insert(net);
			}
		} else {
			const uint8_t connecting = facts_that_connect_once_flattened(port.direction);
			for (int i = 0; i < port.wire->width; i++) {
				const FactIndex net = nets.net_of(port, i);
				if (!nets.holds_any_if_asked(net, connecting)) {
					found.bits.push_back(i);
					unconnected_nets.insert(net);
				}
			}
		}
		if (!found.bits.empty())
			result.push_back(std::move(found));
	}
	if (result.empty())
		return result;

	// The port bits on each unconnected net.
	struct PortBit {
		const FlattenedPort *port;
		int offset;
	};
	dict<FactIndex, std::vector<PortBit>> bits_of_net;
	for (const FlattenedPort &port : ports)
		for (int i = 0; i < port.wire->width; i++) {
			const FactIndex net = nets.net_of(port, i);
			if (unconnected_nets.count(net))
				bits_of_net[net].push_back({&port, i});
		}

	// For each such net, by the path of each instance on it: the two
	// deepest port bits at or below that instance (of two as deep, the one
	// whose instance path, then port name, comes first), the first at it,
	// and the number of ports at or below it where the net ends.
	struct Deepest {
		const PortBit *first = nullptr, *second = nullptr;
	};
	struct NetChains {
		std::unordered_map<int, Deepest> deepest_below;
		std::unordered_map<int, const PortBit *> first_at;
		std::unordered_map<int, int> ends_below;
	};
	dict<FactIndex, NetChains> chains_of_net;
	auto deeper = [](const PortBit *a, const PortBit *b) {
		if (b == nullptr || a->port->scope.size() != b->port->scope.size())
			return b == nullptr || a->port->scope.size() > b->port->scope.size();
		return std::tie(a->port->scope, a->port->port) < std::tie(b->port->scope, b->port->port);
	};
	auto chains_of = [&](FactIndex net) -> const NetChains & {
		auto found = chains_of_net.find(net);
		if (found != chains_of_net.end())
			return found->second;
		NetChains &chains = chains_of_net[net];
		for (const PortBit &bit : bits_of_net.at(net)) {
			for (int prefix : bit.port->prefixes) {
				Deepest &deepest = chains.deepest_below[prefix];
				if (deeper(&bit, deepest.first)) {
					deepest.second = deepest.first;
					deepest.first = &bit;
				} else if (deeper(&bit, deepest.second)) {
					deepest.second = &bit;
				}
			}
			// (of the ports at an instance, the first by name)
			auto [at, added] = chains.first_at.emplace(bit.port->prefixes.back(), &bit);
			if (!added && bit.port->port < at->second->port->port)
				at->second = &bit;
		}
		// The net ends at the ports of the instances below which no port
		// lies on it, each port once however many of its bits are on it.
		std::unordered_set<int> passed_on; // the instances with a port below them
		for (const PortBit &bit : bits_of_net.at(net))
			for (size_t depth = 0; depth + 1 < bit.port->prefixes.size(); depth++)
				passed_on.insert(bit.port->prefixes[depth]);
		std::unordered_set<const FlattenedPort *> ends;
		for (const PortBit &bit : bits_of_net.at(net))
			if (!passed_on.count(bit.port->prefixes.back()) && ends.insert(bit.port).second)
				for (int prefix : bit.port->prefixes)
					chains.ends_below[prefix]++;
		return chains;
	};

	for (UnconnectedFlattenedPort &found : result) {
		const FlattenedPort &port = *found.port;
		// The port's chains by their hops and ends: a port fanned out to
		// many instances has a chain for each, found in one look-up, not
		// in a walk of the chains before it.
		std::map<std::tuple<std::vector<const FlattenedPort *>, int, bool>, size_t> chain_of_hops;
		for (int offset : found.bits) {
			if (tied_bits.count({&port, offset})) {
				auto [same, added] = chain_of_hops.try_emplace({{}, 0, true}, found.chains.size());
				if (added)
					found.chains.push_back({{offset}, {}, 0, true});
				else
					found.chains[same->second].bits.push_back(offset);
				continue;
			}
			const NetChains &chains = chains_of(nets.net_of(port, offset));
			// The deepest other port bit in the port's instance or below.
			const Deepest &deepest = chains.deepest_below.at(port.prefixes.back());
			const bool first_is_own = deepest.first->port == &port && deepest.first->offset == offset;
			const PortBit *last = first_is_own ? deepest.second : deepest.first;
			std::vector<const FlattenedPort *> hops;
			int ends = 0;
			if (last != nullptr) {
				// A port at each level between, in the instances that lead
				// to the last one.
				for (size_t depth = port.scope.size() + 1; depth < last->port->scope.size(); depth++) {
					auto between = chains.first_at.find(last->port->prefixes[depth]);
					if (between != chains.first_at.end())
						hops.push_back(between->second->port);
				}
				hops.push_back(last->port);
				// The port is an end itself where no port lies below its
				// instance (the deepest is at it); the last port is one, were
				// it another bit of the port itself.
				const bool own_end = last->port->scope.size() == port.scope.size();
				ends = std::max(1, chains.ends_below.at(port.prefixes.back()) - int(own_end));
			}
			auto [same, added] = chain_of_hops.try_emplace({hops, ends, false}, found.chains.size());
			if (added)
				found.chains.push_back({{offset}, std::move(hops), ends});
			else
				found.chains[same->second].bits.push_back(offset);
		}
	}
	return result;
}

// The nets of the ports of a flattened module, as a PortNetIndex set up for
// them knows them.
struct FlattenedModuleNets {
	const PortNetIndex &index;
	PortNetIndex::FactIndex net_of(const FlattenedPort &port, int offset) const
	{
		return index.fact_of_port_bit(RTLIL::SigBit(port.wire, offset));
	}
	bool holds_any_if_asked(PortNetIndex::FactIndex net, uint8_t wanted) const
	{
		return index.holds_any_if_asked(net, wanted);
	}
};

// The unconnected bits of `ports` (flattened_ports_of(mod)), with their
// chains, its own ports' bits those of its report (`own_unconnected`);
// `index` is set up for `mod` on the way.
inline std::vector<UnconnectedFlattenedPort>
unconnected_flattened_ports(RTLIL::Module *mod, const std::vector<FlattenedPort> &ports, PortNetIndex &index,
                            const dict<RTLIL::Wire *, pool<RTLIL::SigBit>> &own_unconnected)
{
	std::vector<PortNetIndex::ExaminedWire> wires;
	for (const FlattenedPort &port : ports)
		wires.push_back({port.wire, port.direction});
	index.setup_once_flattened(mod, wires);
	return find_unconnected_flattened_ports(ports, FlattenedModuleNets{index}, own_unconnected);
}

PRIVATE_NAMESPACE_END
