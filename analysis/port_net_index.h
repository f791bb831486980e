// The connectivity of the nets of a module's port bits, as the rules ask it.
#pragma once

#include "kernel/sigtools.h"
#include "kernel/yosys.h"
#include "analysis/cell_type_table.h"
#include "analysis/process_lowering.h"
#include "analysis/rules.h"

#include <algorithm>

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// Fetches `address` into the cache ahead of its use. The benchmark builds
// the command without it (QLX_NO_PREFETCH) to show what it gains.
inline void prefetch([[maybe_unused]] const void *address)
{
#ifndef QLX_NO_PREFETCH
	__builtin_prefetch(address);
#endif
}

// For the nets of a module's selected port bits only, what the rules ask of
// a net: does some cell input read it, some cell output drive it, does it
// hold a bit of a module input, a bit of a module output. Nets are those of
// the module's SigMap, with the plain connections that proc makes of the
// processes it has not lowered yet; cell ports count as inputs or outputs by
// the design's cell-type table, a cell of a type not in it as both; what
// such a process reads and drives counts as the cells' that proc makes of
// it; constants count as nothing. Set up for a flattened module's instance
// ports (setup_once_flattened), the nets are built without constants
// instead, and a constant marks the net it is tied to as driven by one.
//
// A net is settled once it holds a fact that connects every port bit on it,
// by the rules' facts_that_connect (an input-only net once something reads
// it, say): no later cell can change the answer, so a cell port on settled
// nets alone costs no look-up of its direction. (The rules of the instance
// ports connect a bit by those facts too, and by more.) The query therefore answers
// only what the rules ask, and says so in its name: a question that the
// rules never ask of a net (is an input-only net also driven?) may be
// answered no.
//
// Per module, the wires that hold a bit of such a net sit in a small
// open-addressed table keyed by the wire's address, each with the fact of
// every bit it holds. Every container is sized for the module at hand and
// only that part is cleared, so neither a large module nor many small ones
// pay for the others.
struct PortNetIndex {
	explicit PortNetIndex(RTLIL::Design *design) : cell_types(design) {}

	// Indexes `mod` for the nets of the bits of `port_wires`, the selected
	// port wires of `mod` as get_selected_port_wires gives them, which are
	// all of its ports when `whole_module`.
	void setup(RTLIL::Module *mod, const std::vector<RTLIL::Wire *> &port_wires, bool whole_module)
	{
		examined.clear();
		for (auto wire : port_wires)
			examined.push_back({wire, direction_of(wire)});
		build(mod, true, whole_module ? &port_wires : nullptr);
	}

	// A wire whose bits' nets the index is set up for, and the direction
	// that the rules take it in.
	struct ExaminedWire {
		RTLIL::Wire *wire;
		PortDirection direction;
	};

	// Indexes `mod`, a flattened module, for the nets of the bits of
	// `wires` (the ports of its instances, and its own), with nets built
	// without constants: a constant notes TIED_TO_CONSTANT on the net that
	// it is tied to (see facts_that_connect_once_flattened).
	void setup_once_flattened(RTLIL::Module *mod, const std::vector<ExaminedWire> &wires)
	{
		examined = wires;
		build(mod, false, nullptr);
	}

	// Indexes `mod` as a part of the design that flatten would make, for
	// the nets of the bits of `wires`, with nets built without constants as
	// setup_once_flattened builds them, and every fact of a net noted (no
	// net settles): what the net holds in the flattened design is then what
	// its parts hold together. The cells of the types in `inlined` (the
	// instances that flatten would inline) count for nothing: their ports
	// are the nets of the parts inside them.
	void setup_as_part(RTLIL::Module *mod, const std::vector<ExaminedWire> &wires, const pool<RTLIL::IdString> &inlined)
	{
		examined = wires;
		every_fact = true;
		inlined_types = &inlined;
		build(mod, false, nullptr);
		every_fact = false;
		inlined_types = nullptr;
	}

	// A port bit's net is known by the index of its facts, one per net; -1
	// stands for a net that a constant drives, which has none.
	using FactIndex = int;

	// The facts of the net of a bit of one of the port wires set up for.
	FactIndex fact_of_port_bit(const RTLIL::SigBit &port_bit) const { return fact_of(port_bit); }

	static bool is_constant(FactIndex net) { return net < 0; }

	// Whether the net holds one of the NetFacts in `wanted`, as far as the
	// rules ask it (see above for what a settled net answers).
	bool holds_any_if_asked(FactIndex net, uint8_t wanted) const { return net >= 0 && (facts[net] & wanted) != 0; }

	// The number of nets set up for: their facts are numbered from 0.
	int net_count() const { return GetSize(facts); }

	// The first cell met of each type that the cell-type table lacks, over
	// every module set up so far: its connections count as read and driven.
	const dict<RTLIL::IdString, RTLIL::Cell *> &first_cell_of_unknown_type() const
	{
		return cell_types.first_cell_of_unknown_type;
	}

private:
	// Indexes `mod` for the nets of `examined`, joining constants into nets
	// or not; the module's ports are `port_wires`, or any of its wires
	// where that is null. A buffer cell ($buf, $_BUF_: a front end may
	// make one of every assignment) is a connection, not a cell that reads
	// and drives: where the walk of the cells meets any, the nets are built
	// again with them joined, so that a module without buffers costs one
	// walk.
	void build(RTLIL::Module *mod, bool constants_join, const std::vector<RTLIL::Wire *> *port_wires)
	{
		joined_buffers.clear();
		found_buffers.clear();
		build_nets(mod, constants_join, port_wires);
		if (!found_buffers.empty()) {
			std::swap(joined_buffers, found_buffers);
			found_buffers.clear();
			build_nets(mod, constants_join, port_wires);
		}
	}

	static bool is_buffer(const RTLIL::Cell *cell) { return cell->type.in(ID($buf), ID($_BUF_)); }

	// Calls `join` with each pair of bits that a buffer of `buffers` joins:
	// as the connection `assign Y = A` would, where Yosys drops the bits
	// of a constant Y.
	template <typename Join> static void for_each_buffered_bit(const std::vector<RTLIL::Cell *> &buffers, Join &&join)
	{
		for (RTLIL::Cell *cell : buffers) {
			const RTLIL::SigSpec &a = cell->getPort(ID::A), &y = cell->getPort(ID::Y);
			for (int i = 0; i < std::min(a.size(), y.size()); i++)
				if (y[i].wire != nullptr)
					join(a[i], y[i]);
		}
	}

	void build_nets(RTLIL::Module *mod, bool constants_join, const std::vector<RTLIL::Wire *> *port_wires)
	{
		// A fresh SigMap: the host's hash containers keep their capacity
		// when cleared and size their next table by it. Processes are
		// lowered by the module's own, which proc would use; the module set
		// up last keeps its lowerings (the flattened module is set up twice,
		// for its ports and its instances'), and needs it then only where
		// its nets join constants.
		if (constants_join || mod != lowered_module)
			sigmap = SigMap(mod);
		if (mod != lowered_module) {
			lowerings.clear();
			lowerings.reserve(mod->processes.size());
			for (auto &[name, process] : mod->processes)
				lowerings.push_back(ProcessLowering(process, sigmap));
			lowered_module = mod;
		}
		tied.clear();
		if (!constants_join) {
			sigmap = SigMap();
			for (auto &[lhs, rhs] : mod->connections())
				for (int i = 0; i < std::min(lhs.size(), rhs.size()); i++)
					join_or_tie(lhs[i], rhs[i]);
		}
		for (const LoweredProcess &lowering : lowerings)
			for (const auto &[bit, value] : lowering.joins) {
				if (constants_join)
					sigmap.add(bit, value);
				else
					join_or_tie(bit, value);
			}
		for_each_buffered_bit(joined_buffers, [&](const RTLIL::SigBit &a, const RTLIL::SigBit &y) {
			if (constants_join)
				sigmap.add(a, y);
			else
				join_or_tie(a, y);
		});
		facts.clear();
		fact_of_bit.clear();
		int port_bit_count = 0;
		for (const ExaminedWire &examined_wire : examined)
			port_bit_count += examined_wire.wire->width;
		// The examined wires, and about one wire per bit of theirs that a
		// plain connection joins to their nets.
		reset_wire_table(GetSize(examined) + std::min(port_bit_count, 2 * GetSize(mod->connections())));

		add_port_nets();
		if (facts.empty()) {
			// No cell can change an answer; only their types are noted.
			for (int i = 0, count = mod->cells_size(); i < count; i++)
				cell_types.knows_type_of(mod->cell_at(i));
			return;
		}
		add_connected_bits(mod);
		for (const RTLIL::SigBit &bit : tied)
			mark_bit(bit, TIED_TO_CONSTANT);
		mark_module_ports(mod, port_wires);
		mark_cells(mod);
		for (const LoweredProcess &lowering : lowerings)
			mark_process(lowering);
	}

	// Where nets are built without constants: joins two wire bits, or notes
	// the wire bit that a constant drives.
	void join_or_tie(const RTLIL::SigBit &a, const RTLIL::SigBit &b)
	{
		if (a.wire != nullptr && b.wire != nullptr)
			sigmap.add(a, b);
		else if (a.wire != nullptr || b.wire != nullptr)
			tied.push_back(a.wire != nullptr ? a : b);
	}

	// A net's facts are NetFacts in the low four bits and the top one
	// (TIED_TO_CONSTANT), and between them the directions of the port bits
	// on the net, one bit each.
	static constexpr uint8_t asks(PortDirection direction) { return uint8_t(16 << int(direction)); }

	static bool settled(uint8_t fact)
	{
		for (PortDirection direction : {PortDirection::INPUT, PortDirection::OUTPUT, PortDirection::INOUT})
			if ((fact & asks(direction)) && !(fact & facts_that_connect(direction)))
				return false;
		return true;
	}

	CellTypeTable cell_types;
	SigMap sigmap;
	// What proc makes of each process of the module, `lowered_module`.
	std::vector<LoweredProcess> lowerings;
	RTLIL::Module *lowered_module = nullptr;
	// The wires set up for, and where nets are built without constants,
	// the wire bits that a constant drives.
	std::vector<ExaminedWire> examined;
	std::vector<RTLIL::SigBit> tied;
	// The buffer cells joined into the nets, and those that the walk of the
	// cells found where none were joined yet.
	std::vector<RTLIL::Cell *> joined_buffers, found_buffers;
	// Set up as a part: no net settles, and the cells of these types are
	// passed over.
	bool every_fact = false;
	const pool<RTLIL::IdString> *inlined_types = nullptr;

	// The facts of the nets of the port bits set up for.
	std::vector<uint8_t> facts;

	// A wire that holds a bit of such a net, and where its bits start in
	// fact_of_bit, which holds the fact of each of its bits or -1.
	struct WireEntry {
		RTLIL::Wire *wire;
		int first_bit;
	};
	std::vector<WireEntry> wire_table; // only the first wire_table_size entries are in use
	size_t wire_table_size = 0;
	int wire_table_shift = 0;
	int wire_count = 0;
	std::vector<int> fact_of_bit;

	// One fact per net of a port bit, reached from every port bit on it,
	// recording what the rules ask of the net for those bits.
	void add_port_nets()
	{
		for (const auto &[wire, direction] : examined) {
			const uint8_t asked = asks(direction);
			for (int i = 0; i < wire->width; i++) {
				const RTLIL::SigBit canonical = sigmap(RTLIL::SigBit(wire, i));
				if (canonical.wire == nullptr)
					continue;
				int &canonical_fact = fact_of_bit[add_wire(canonical.wire) + canonical.offset];
				if (canonical_fact < 0) {
					canonical_fact = GetSize(facts);
					facts.push_back(0);
				}
				facts[canonical_fact] |= asked;
				// Copied: adding the wire may move fact_of_bit.
				const int fact = canonical_fact;
				fact_of_bit[add_wire(wire) + i] = fact;
			}
		}
	}

	// The bits of the module's plain connections (those that proc makes
	// included) that lie on a port net: with the port bits, they are all the
	// bits that such a net can have.
	void add_connected_bits(RTLIL::Module *mod)
	{
		auto add_bit = [&](const RTLIL::SigBit &bit) {
			if (bit.wire == nullptr)
				return;
			const int fact = fact_of(sigmap(bit));
			if (fact >= 0)
				fact_of_bit[add_wire(bit.wire) + bit.offset] = fact;
		};
		auto add = [&](const RTLIL::SigSpec &side) {
			for (RTLIL::SigBit bit : side)
				add_bit(bit);
		};
		for (auto &[lhs, rhs] : mod->connections()) {
			add(lhs);
			add(rhs);
		}
		for (const LoweredProcess &lowering : lowerings)
			for (const auto &[bit, value] : lowering.joins) {
				add_bit(bit);
				add_bit(value);
			}
		for_each_buffered_bit(joined_buffers, [&](const RTLIL::SigBit &a, const RTLIL::SigBit &y) {
			add_bit(a);
			add_bit(y);
		});
	}

	// Module ports: `port_wires` where given (a wholly selected module's
	// port wires at hand), else every wire may be one.
	void mark_module_ports(RTLIL::Module *mod, const std::vector<RTLIL::Wire *> *port_wires)
	{
		if (port_wires != nullptr) {
			for (auto wire : *port_wires)
				mark_port_wire(wire);
		} else {
			for (auto wire : mod->wires())
				mark_port_wire(wire);
		}
	}

	void mark_port_wire(RTLIL::Wire *wire)
	{
		const uint8_t flags = (wire->port_input ? HOLDS_INPUT : 0) | (wire->port_output ? HOLDS_OUTPUT : 0);
		if (flags == 0)
			return;
		const WireEntry *entry = find_wire(wire);
		if (entry == nullptr)
			return;
		for (int i = 0; i < wire->width; i++) {
			const int fact = fact_of_bit[entry->first_bit + i];
			if (fact >= 0)
				facts[fact] |= flags;
		}
	}

	// Walking the cells is bound by memory latency, as every cell and its
	// connections sit apart on the heap: each cell is fetched 16 places
	// ahead of its turn, and its connections 8 places ahead, when the cell
	// itself has arrived and tells where they are.
	static constexpr int cell_lookahead = 16;
	static constexpr int connection_lookahead = 8;

	void mark_cells(RTLIL::Module *mod)
	{
		const int cell_count = mod->cells_size();
		for (int i = 0; i < std::min(cell_count, cell_lookahead); i++)
			prefetch_cell(mod->cell_at(i));
		for (int i = 0; i < std::min(cell_count, connection_lookahead); i++)
			prefetch_connections(mod->cell_at(i));
		for (int i = 0; i < cell_count; i++) {
			if (i + cell_lookahead < cell_count)
				prefetch_cell(mod->cell_at(i + cell_lookahead));
			if (i + connection_lookahead < cell_count)
				prefetch_connections(mod->cell_at(i + connection_lookahead));
			RTLIL::Cell *cell = mod->cell_at(i);
			cell_types.knows_type_of(cell);
			if (inlined_types != nullptr && inlined_types->count(cell->type))
				continue;
			if (is_buffer(cell)) {
				if (joined_buffers.empty())
					found_buffers.push_back(cell);
				continue;
			}
			for (auto &[port, signal] : cell->connections())
				if (may_add_facts(signal)) {
					const auto [drives, reads] = cell_types.drives_and_reads(cell->type, port);
					const uint8_t flags = (drives ? DRIVEN : 0) | (reads ? CONSUMED : 0);
					if (flags != 0)
						mark(signal, flags);
				}
		}
	}

	// The parts of a cell that the walk reads first: its type and its
	// connection dict (the whole of it, which may straddle two lines).
	static void prefetch_cell(const RTLIL::Cell *cell)
	{
		prefetch(&cell->type);
		prefetch(&cell->connections());
		prefetch(reinterpret_cast<const char *>(&cell->connections() + 1) - 1);
	}

	// The first entries of a cell's connection dict, each from its port
	// name to the end of its signal object, at the addresses that the
	// dict's iterators give, which reading the entries does not need: enough
	// for most cells.
	static void prefetch_connections(const RTLIL::Cell *cell)
	{
		const auto &connections = cell->connections();
		int entries = 0;
		for (auto it = connections.begin(); it != connections.end() && entries < 4; ++it, ++entries) {
			prefetch(&it->first);
			prefetch(reinterpret_cast<const char *>(&it->second + 1) - 1);
		}
	}

	// A process that proc has not lowered yet reads and drives what the
	// cells that proc makes of it would (see ProcessLowering; its plain
	// connections are joined in the SigMap).
	void mark_process(const LoweredProcess &lowering)
	{
		for (const RTLIL::SigBit &bit : lowering.driven)
			mark_bit(bit, DRIVEN);
		for (const RTLIL::SigBit &bit : lowering.read)
			mark_bit(bit, CONSUMED);
	}

	void reset_wire_table(int expected_wires)
	{
		int bits = 4;
		while ((size_t(1) << bits) < size_t(expected_wires) * 4)
			bits++;
		wire_table_size = size_t(1) << bits;
		wire_table_shift = 64 - bits;
		wire_count = 0;
		if (wire_table.size() < wire_table_size)
			wire_table.resize(wire_table_size);
		std::fill_n(wire_table.begin(), wire_table_size, WireEntry{nullptr, 0});
	}

	size_t slot_of(const RTLIL::Wire *wire) const
	{
		return (uint64_t(reinterpret_cast<uintptr_t>(wire)) * 0x9E3779B97F4A7C15ull) >> wire_table_shift;
	}

	const WireEntry *find_wire(const RTLIL::Wire *wire) const
	{
		for (size_t slot = slot_of(wire);; slot = (slot + 1) & (wire_table_size - 1)) {
			const WireEntry &entry = wire_table[slot];
			if (entry.wire == wire)
				return &entry;
			if (entry.wire == nullptr)
				return nullptr;
		}
	}

	// Where the bits of `wire` start in fact_of_bit, adding the wire (with
	// no facts yet) when it is new.
	int add_wire(RTLIL::Wire *wire)
	{
		size_t slot = slot_of(wire);
		for (;; slot = (slot + 1) & (wire_table_size - 1)) {
			if (wire_table[slot].wire == wire)
				return wire_table[slot].first_bit;
			if (wire_table[slot].wire == nullptr)
				break;
		}
		const int first_bit = GetSize(fact_of_bit);
		fact_of_bit.resize(fact_of_bit.size() + wire->width, -1);
		wire_table[slot] = {wire, first_bit};
		if (++wire_count * 4 > int(wire_table_size))
			grow_wire_table();
		return first_bit;
	}

	void grow_wire_table()
	{
		std::vector<WireEntry> entries;
		for (size_t slot = 0; slot < wire_table_size; slot++)
			if (wire_table[slot].wire != nullptr)
				entries.push_back(wire_table[slot]);
		reset_wire_table(wire_count * 2);
		wire_count = GetSize(entries);
		for (auto &entry : entries) {
			size_t slot = slot_of(entry.wire);
			while (wire_table[slot].wire != nullptr)
				slot = (slot + 1) & (wire_table_size - 1);
			wire_table[slot] = entry;
		}
	}

	int fact_of(const RTLIL::SigBit &bit) const
	{
		if (bit.wire == nullptr)
			return -1;
		const WireEntry *entry = find_wire(bit.wire);
		return entry == nullptr ? -1 : fact_of_bit[entry->first_bit + bit.offset];
	}

	// Calls `visit` with the fact of every bit of `signal` that has one,
	// until it returns true; returns whether it did. Bit by bit, looking each
	// wire up once per run of its bits: cheaper than walking the signal's
	// chunks, which copies each chunk.
	template <typename Visit> bool visit_facts(const RTLIL::SigSpec &signal, Visit &&visit) const
	{
		const RTLIL::Wire *previous = nullptr;
		const WireEntry *entry = nullptr;
		for (int i = 0, width = signal.size(); i < width; i++) {
			const RTLIL::SigBit bit = signal[i];
			if (bit.wire == nullptr)
				continue;
			if (bit.wire != previous) {
				previous = bit.wire;
				entry = find_wire(bit.wire);
			}
			if (entry == nullptr)
				continue;
			const int fact = fact_of_bit[entry->first_bit + bit.offset];
			if (fact >= 0 && visit(fact))
				return true;
		}
		return false;
	}

	// Whether a cell port on `signal` can change an answer that the rules
	// ask: a port on settled nets alone costs no look-up of its direction
	// (every cell's type is still checked, for the unknown-type warning).
	bool may_add_facts(const RTLIL::SigSpec &signal) const
	{
		return visit_facts(signal, [&](int fact) { return every_fact || !settled(facts[fact]); });
	}

	void mark(const RTLIL::SigSpec &signal, uint8_t flags)
	{
		visit_facts(signal, [&](int fact) {
			facts[fact] |= flags;
			return false;
		});
	}

	void mark_bit(const RTLIL::SigBit &bit, uint8_t flags)
	{
		const int fact = fact_of(bit);
		if (fact >= 0)
			facts[fact] |= flags;
	}

};

PRIVATE_NAMESPACE_END
