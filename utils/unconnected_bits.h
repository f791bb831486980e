// Which port bits of a module are unconnected, and the connectivity index that
// the rules ask.
//
// The rules are written once, against any connectivity index that offers
// `sigmap` and the queries has_drivers, has_consumers, has_inputs and
// has_outputs on a signal: the host's ModWalker offers them for every net of
// the module, PortNetIndex only for the nets of the port bits it was set up
// for, at a fraction of the cost.
#pragma once

#include "kernel/newcelltypes.h"
#include "kernel/sigtools.h"
#include "kernel/yosys.h"

#include <algorithm>

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// The selected wires of `mod` that are ports (inputs, outputs or inouts), in
// the host's order: that of Module::selected_wires(), which walks the
// module's wires. A wholly selected module needs no lookup per wire.
inline std::vector<RTLIL::Wire *> selected_port_wires(RTLIL::Module *mod)
{
	const bool whole_module = mod->design->selected_whole_module(mod);
	std::vector<RTLIL::Wire *> port_wires;
	for (auto wire : mod->wires())
		if ((wire->port_input || wire->port_output) && (whole_module || mod->selected(wire)))
			port_wires.push_back(wire);
	return port_wires;
}

// Answers the four questions of the rules for the nets of the given port bits
// only: some cell input reads the net, some cell output drives it, it holds a
// bit of a module input, it holds a bit of a module output. Nets are those of
// the module's SigMap; cell ports count as inputs or outputs by the cell-type
// table of the design, a cell of a type not in it as both; constants count as
// nothing.
struct PortNetIndex {
	NewCellTypes ct;
	SigMap sigmap;

	explicit PortNetIndex(RTLIL::Design *design) { ct.setup(design); }

	// Indexes `mod` for the nets of the bits of `port_wires`.
	void setup(RTLIL::Module *mod, const std::vector<RTLIL::Wire *> &port_wires)
	{
		// Fresh containers for each module: the host's hash containers keep
		// their capacity when cleared and size their next table by it, so
		// one large module would make the setup of every later module pay
		// for its size.
		sigmap = SigMap(mod);
		facts = {};
		fact_of_bit = {};
		relevant_wires = {};

		// One fact per net, reached from every bit of the net: the port bits
		// and the bits of the module's plain connections are all the bits
		// that a net of a port bit can have.
		for (auto wire : port_wires)
			for (int i = 0; i < wire->width; i++) {
				const RTLIL::SigBit bit(wire, i);
				const RTLIL::SigBit canonical = sigmap(bit);
				if (canonical.wire == nullptr)
					continue;
				auto [found, added] = fact_of_bit.emplace(canonical, GetSize(facts));
				if (added)
					facts.push_back(0);
				fact_of_bit.emplace(bit, found->second);
			}
		if (facts.empty())
			return;
		auto add_connected_bits = [&](const RTLIL::SigSpec &side) {
			for (RTLIL::SigBit bit : side) {
				if (bit.wire == nullptr)
					continue;
				auto found = fact_of_bit.find(sigmap(bit));
				if (found != fact_of_bit.end())
					fact_of_bit.emplace(bit, found->second);
			}
		};
		for (auto &[lhs, rhs] : mod->connections()) {
			add_connected_bits(lhs);
			add_connected_bits(rhs);
		}
		for (auto &[bit, fact] : fact_of_bit)
			relevant_wires.insert(bit.wire);
		relevant_wire_filter.set(relevant_wires);

		for (auto wire : mod->wires()) {
			const uint8_t flags = (wire->port_input ? HOLDS_INPUT : 0) | (wire->port_output ? HOLDS_OUTPUT : 0);
			if (flags != 0)
				mark(RTLIL::SigSpec(wire), flags);
		}
		// Walking the cells is bound by memory latency, as every cell and its
		// connections sit apart on the heap: each cell is fetched 16 places
		// ahead of its turn, and its connections 8 places ahead, when the
		// cell itself has arrived and tells where they are. (A connection
		// dict is walked from its last entry down.)
		cells.clear();
		for (auto cell : mod->cells())
			cells.push_back(cell);
		for (size_t i = 0; i < cells.size(); i++) {
			if (i + 16 < cells.size())
				__builtin_prefetch(cells[i + 16]);
			if (i + 8 < cells.size() && !cells[i + 8]->connections_.empty()) {
				const char *last_entry = reinterpret_cast<const char *>(&*cells[i + 8]->connections_.begin());
				for (int line = 0; line < 3; line++)
					__builtin_prefetch(last_entry - 64 * line);
			}
			RTLIL::Cell *cell = cells[i];
			for (auto &[port, signal] : cell->connections())
				if (touches_relevant_wire(signal)) {
					// A cell of a type that the table lacks both drives and reads.
					const bool known = ct.cell_known(cell->type);
					const uint8_t flags = (!known || ct.cell_output(cell->type, port) ? DRIVEN : 0) |
					                      (!known || ct.cell_input(cell->type, port) ? CONSUMED : 0);
					if (flags != 0)
						mark(signal, flags);
				}
		}
	}

	bool has_drivers(const RTLIL::SigSpec &signal) const { return any(signal, DRIVEN); }
	bool has_consumers(const RTLIL::SigSpec &signal) const { return any(signal, CONSUMED); }
	bool has_inputs(const RTLIL::SigSpec &signal) const { return any(signal, HOLDS_INPUT); }
	bool has_outputs(const RTLIL::SigSpec &signal) const { return any(signal, HOLDS_OUTPUT); }

private:
	enum : uint8_t { DRIVEN = 1, CONSUMED = 2, HOLDS_INPUT = 4, HOLDS_OUTPUT = 8 };

	// The facts of the nets of the port bits set up for, and the fact of
	// every bit of those nets.
	std::vector<uint8_t> facts;
	dict<RTLIL::SigBit, int> fact_of_bit;

	// The module's cells in the host's order (the vector is kept for the
	// next module).
	std::vector<RTLIL::Cell *> cells;

	// The wires of the bits of fact_of_bit: a bit of any other wire is its
	// own net and of no interest. Hashed by address, as hashing a wire by its
	// index would read every wire that any cell port names.
	pool<RTLIL::Wire *, hashlib::hash_ptr_ops> relevant_wires;

	// A bitmap over wire addresses with a bit set for every relevant wire, 64
	// bits per wire or more: a clear bit rules a wire out without a hash
	// lookup, and most cells of a large module name only wires of no interest.
	struct AddressFilter {
		std::vector<uint64_t> words;
		size_t slot_mask = 0;

		void set(const pool<RTLIL::Wire *, hashlib::hash_ptr_ops> &wires)
		{
			size_t size = 1;
			while (size < wires.size())
				size *= 2;
			words.assign(size, 0);
			slot_mask = size * 64 - 1;
			for (auto wire : wires) {
				const size_t slot_index = slot(wire);
				words[slot_index / 64] |= uint64_t(1) << (slot_index % 64);
			}
		}
		bool may_hold(const RTLIL::Wire *wire) const
		{
			const size_t slot_index = slot(wire);
			return (words[slot_index / 64] >> (slot_index % 64)) & 1;
		}
		size_t slot(const RTLIL::Wire *wire) const
		{
			// Objects are at least 16 bytes apart; the high bits spread
			// wires from separate allocation arenas.
			const uintptr_t address = reinterpret_cast<uintptr_t>(wire);
			return ((address >> 4) ^ (address >> 24)) & slot_mask;
		}
	} relevant_wire_filter;

	bool touches_relevant_wire(const RTLIL::SigSpec &signal) const
	{
		// Bit by bit, asking once per run of bits of the same wire: cheaper
		// than walking the signal's chunks, which copies each chunk.
		RTLIL::Wire *previous = nullptr;
		for (int i = 0, width = signal.size(); i < width; i++) {
			RTLIL::Wire *wire = signal[i].wire;
			if (wire == previous || wire == nullptr)
				continue;
			if (relevant_wire_filter.may_hold(wire) && relevant_wires.count(wire))
				return true;
			previous = wire;
		}
		return false;
	}

	void mark(const RTLIL::SigSpec &signal, uint8_t flags)
	{
		for (RTLIL::SigBit bit : signal) {
			if (bit.wire == nullptr || !relevant_wire_filter.may_hold(bit.wire))
				continue;
			auto found = fact_of_bit.find(bit);
			if (found != fact_of_bit.end())
				facts[found->second] |= flags;
		}
	}

	bool any(const RTLIL::SigSpec &signal, uint8_t flag) const
	{
		for (RTLIL::SigBit bit : signal) {
			auto found = fact_of_bit.find(bit);
			if (found != fact_of_bit.end() && (facts[found->second] & flag) != 0)
				return true;
		}
		return false;
	}
};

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
				connected = connectivity.has_consumers(bit) || connectivity.has_outputs(bit);
			else if (is_output)
				connected = connectivity.has_drivers(bit) || connectivity.has_inputs(bit) || bit.is_fully_const();
			else
				connected = connectivity.has_consumers(bit) || connectivity.has_drivers(bit) ||
				            bit.is_fully_const() ||
				            inout_bits_directly_connected_to_input_or_ouptut_ports.count(bit.as_bit());
			if (!connected)
				unconnected_bits.insert(wirebit);
		}
		if (!unconnected_bits.empty())
			unconnected_ports[wire] = std::move(unconnected_bits);
	}
}

// The unconnected bits of the selected port wires of every selected module
// (boxed modules as `boxes` says), port wire by port wire.
inline dict<RTLIL::Wire *, pool<RTLIL::SigBit>> find_unconnected_ports(RTLIL::Design *design, RTLIL::SelectBoxes boxes)
{
	// One index for the run, set up again for each module: it holds the
	// design's cell-type table and, per module, only the nets of its
	// selected port bits.
	PortNetIndex connectivity(design);
	dict<RTLIL::Wire *, pool<RTLIL::SigBit>> unconnected_ports;
	for (auto mod : design->selected_modules(RTLIL::SELECT_ALL, boxes)) {
		const std::vector<RTLIL::Wire *> port_wires = selected_port_wires(mod);
		connectivity.setup(mod, port_wires);
		add_unconnected_port_bits(connectivity, port_wires, unconnected_ports);
	}
	return unconnected_ports;
}

PRIVATE_NAMESPACE_END
