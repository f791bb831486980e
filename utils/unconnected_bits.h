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
// module's wires. Returns whether the module is wholly selected, so that they
// are all of its ports; such a module needs no lookup per wire. The wires are
// read by index so that each can be fetched ahead of its turn (the first ones
// by PortNetIndex::prefetch_first_members): in a design of many small
// modules, reading the flags of wires that sit apart on the heap is a large
// part of the cost.
inline bool get_selected_port_wires(RTLIL::Module *mod, std::vector<RTLIL::Wire *> &port_wires)
{
	port_wires.clear();
	const bool whole_module = mod->design->selected_whole_module(mod);
	const int wire_count = mod->wires_size();
	for (int i = 0; i < wire_count; i++) {
		if (i + 16 < wire_count)
			__builtin_prefetch(&mod->wire_at(i + 16)->port_input);
		RTLIL::Wire *wire = mod->wire_at(i);
		if ((wire->port_input || wire->port_output) && (whole_module || mod->selected(wire)))
			port_wires.push_back(wire);
	}
	return whole_module;
}

// The design's cell-type table (NewCellTypes), given the entry of a module
// of the design only when a cell of that type is first asked about: a table
// set up from the whole design would hold the same entries, made from the
// same modules, but making one for every module of a large hierarchy costs
// about as much as analysing a small module.
struct CellTypeTable {
	RTLIL::Design *design;
	NewCellTypes ct;
	pool<RTLIL::IdString> types_looked_up;
	// The first cell met of each type that the table lacks, in the order met.
	dict<RTLIL::IdString, RTLIL::Cell *> first_cell_of_unknown_type;

	explicit CellTypeTable(RTLIL::Design *design) : design(design) { ct.setup(); }

	// Whether the table knows the type of `cell`; one it lacks is recorded.
	// Built-in types, most cells of most designs, cost no lookup of a set.
	bool knows_type_of(RTLIL::Cell *cell)
	{
		if (ct.static_cell_types(cell->type))
			return true;
		look_up(cell->type);
		if (ct.cell_known(cell->type))
			return true;
		if (!first_cell_of_unknown_type.count(cell->type))
			first_cell_of_unknown_type[cell->type] = cell;
		return false;
	}

	// Whether a port of a cell of `type` drives and reads its signal; a cell
	// of a type that the table lacks does both.
	std::pair<bool, bool> drives_and_reads(RTLIL::IdString type, RTLIL::IdString port)
	{
		look_up(type);
		if (!ct.cell_known(type))
			return {true, true};
		return {ct.cell_output(type, port), ct.cell_input(type, port)};
	}

private:
	void look_up(RTLIL::IdString type)
	{
		if (types_looked_up.insert(type).second)
			if (RTLIL::Module *module = design->module(type))
				ct.setup_module(module);
	}
};

// Answers the four questions of the rules for the nets of the given port bits
// only: some cell input reads the net, some cell output drives it, it holds a
// bit of a module input, it holds a bit of a module output. Nets are those of
// the module's SigMap; cell ports count as inputs or outputs by the cell-type
// table of the design, a cell of a type not in it as both; constants count as
// nothing.
//
// The index keeps, per module, the wires that hold a bit of such a net in a
// small open-addressed table keyed by the wire's address, each with the fact
// of every bit it holds. Every container is sized for the module at hand and
// only that part is cleared, so neither a large module nor many small ones
// pay for the others.
struct PortNetIndex {
	SigMap sigmap;

	explicit PortNetIndex(RTLIL::Design *design) : cell_types(design) {}

	// Fetches the first wires of `mod` (their flags and names) and its
	// first cells, ahead of get_selected_port_wires and setup.
	static void prefetch_first_members(const RTLIL::Module *mod)
	{
		for (int i = 0, count = std::min(mod->wires_size(), 64); i < count; i++) {
			const RTLIL::Wire *wire = mod->wire_at(i);
			__builtin_prefetch(&wire->port_input);
			// Hashing a bit of the wire (as SigMap does) reads its name.
			__builtin_prefetch(&wire->name);
		}
		for (int i = 0, count = std::min(mod->cells_size(), cell_lookahead); i < count; i++)
			prefetch_cell(mod->cell_at(i));
	}

	// Indexes `mod` for the nets of the bits of `port_wires`, the selected
	// port wires of `mod` as get_selected_port_wires gives them, which are
	// all of its ports when `whole_module`.
	void setup(RTLIL::Module *mod, const std::vector<RTLIL::Wire *> &port_wires, bool whole_module)
	{
		// A fresh SigMap: the host's hash containers keep their capacity
		// when cleared and size their next table by it.
		sigmap = SigMap(mod);
		facts.clear();
		fact_of_bit.clear();
		int port_bit_count = 0;
		for (auto wire : port_wires)
			port_bit_count += wire->width;
		// The port wires, and about one wire per port bit that a plain
		// connection joins to a port net.
		reset_wire_table(GetSize(port_wires) + std::min(port_bit_count, 2 * GetSize(mod->connections())));
		if (port_bit_count == 0) {
			note_unknown_cell_types(mod);
			return;
		}

		// One fact per net, reached from every bit of the net: the port bits
		// and the bits of the module's plain connections are all the bits
		// that a net of a port bit can have. Each fact also records what the
		// rules ask of its net for the port bits on it.
		for (auto wire : port_wires) {
			const uint8_t asked = wire->port_input && wire->port_output ? ASKS_EITHER
			                      : wire->port_input                    ? ASKS_CONSUMER
			                                                            : ASKS_DRIVER;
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
		if (facts.empty()) {
			note_unknown_cell_types(mod);
			return;
		}
		auto add_connected_bits = [&](const RTLIL::SigSpec &side) {
			for (RTLIL::SigBit bit : side) {
				if (bit.wire == nullptr)
					continue;
				const int fact = fact_of(sigmap(bit));
				if (fact >= 0)
					fact_of_bit[add_wire(bit.wire) + bit.offset] = fact;
			}
		};
		for (auto &[lhs, rhs] : mod->connections()) {
			add_connected_bits(lhs);
			add_connected_bits(rhs);
		}

		// Module ports: in a wholly selected module those are the port
		// wires at hand, else every wire may be one.
		if (whole_module) {
			for (auto wire : port_wires)
				mark_port_wire(wire);
		} else {
			for (auto wire : mod->wires())
				mark_port_wire(wire);
		}

		// Walking the cells is bound by memory latency, as every cell and its
		// connections sit apart on the heap: each cell is fetched 16 places
		// ahead of its turn (the first ones by prefetch_first_members), and
		// its connections 8 places ahead, when the cell itself has arrived
		// and tells where they are.
		const int cell_count = mod->cells_size();
		for (int i = 0; i < std::min(cell_count, connection_lookahead); i++)
			prefetch_connections(mod->cell_at(i));
		for (int i = 0; i < cell_count; i++) {
			if (i + cell_lookahead < cell_count)
				prefetch_cell(mod->cell_at(i + cell_lookahead));
			if (i + connection_lookahead < cell_count)
				prefetch_connections(mod->cell_at(i + connection_lookahead));
			RTLIL::Cell *cell = mod->cell_at(i);
			cell_types.knows_type_of(cell);
			for (auto &[port, signal] : cell->connections())
				if (may_add_facts(signal)) {
					const auto [drives, reads] = cell_types.drives_and_reads(cell->type, port);
					const uint8_t flags = (drives ? DRIVEN : 0) | (reads ? CONSUMED : 0);
					if (flags != 0)
						mark(signal, flags);
				}
		}

		for (auto &[name, process] : mod->processes)
			mark_process(process);
	}

	// The first cell met of each type that the cell-type table lacks, over
	// every module set up so far: its connections count as read and driven.
	const dict<RTLIL::IdString, RTLIL::Cell *> &first_cell_of_unknown_type() const
	{
		return cell_types.first_cell_of_unknown_type;
	}

	// Asked of a net for the rules. Once a net is settled (what the rules ask
	// of it for every port bit on it is known to hold), no cell can change
	// their answer and the cells on it are passed over: a question the rules
	// do not ask of a settled net (whether an input-only net is also
	// driven) may then be answered no.
	bool has_drivers(const RTLIL::SigSpec &signal) const { return any(signal, DRIVEN); }
	bool has_consumers(const RTLIL::SigSpec &signal) const { return any(signal, CONSUMED); }
	bool has_inputs(const RTLIL::SigSpec &signal) const { return any(signal, HOLDS_INPUT); }
	bool has_outputs(const RTLIL::SigSpec &signal) const { return any(signal, HOLDS_OUTPUT); }

private:
	enum : uint8_t {
		DRIVEN = 1,
		CONSUMED = 2,
		HOLDS_INPUT = 4,
		HOLDS_OUTPUT = 8,
		// The port bits on the net: an input asks for a consumer (or an
		// output on the net), an output for a driver (or an input), an
		// inout for either.
		ASKS_CONSUMER = 16,
		ASKS_DRIVER = 32,
		ASKS_EITHER = 64,
	};

	static bool settled(uint8_t fact)
	{
		return (!(fact & ASKS_CONSUMER) || (fact & (CONSUMED | HOLDS_OUTPUT))) &&
		       (!(fact & ASKS_DRIVER) || (fact & (DRIVEN | HOLDS_INPUT))) &&
		       (!(fact & ASKS_EITHER) || (fact & (DRIVEN | CONSUMED)));
	}

	CellTypeTable cell_types;

	static constexpr int cell_lookahead = 16;
	static constexpr int connection_lookahead = 8;

	// The parts of a cell that the walk reads: its type and where its
	// connections are.
	static void prefetch_cell(const RTLIL::Cell *cell)
	{
		__builtin_prefetch(&cell->type);
		__builtin_prefetch(&cell->connections_);
		__builtin_prefetch(reinterpret_cast<const char *>(&cell->connections_ + 1) - 1);
	}

	// The entries of a cell's connection dict, which sit together, up to
	// the few cache lines that hold the connections of most cells.
	static void prefetch_connections(const RTLIL::Cell *cell)
	{
		const int count = GetSize(cell->connections_);
		if (count == 0)
			return;
		// A dict's first entry in its own order is the last in memory.
		const uintptr_t begin = reinterpret_cast<uintptr_t>(&*cell->connections_.element(count - 1));
		const uintptr_t end =
		  std::min(reinterpret_cast<uintptr_t>(&*cell->connections_.begin() + 1), begin + 64 * 5);
		for (uintptr_t line = begin; line < end; line += 64)
			__builtin_prefetch(reinterpret_cast<const void *>(line));
		__builtin_prefetch(reinterpret_cast<const void *>(end - 1));
	}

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

	void note_unknown_cell_types(RTLIL::Module *mod)
	{
		for (int i = 0, count = mod->cells_size(); i < count; i++)
			cell_types.knows_type_of(mod->cell_at(i));
	}

	// A process that proc has not lowered yet reads and drives what the
	// cells that proc makes of it would: it drives the left-hand sides of
	// its actions and reads their right-hand sides, its switch signals and
	// case values, the triggers of its sync rules and the address, data and
	// enable of their memory writes. Initial values (sync init) are neither:
	// proc makes them init attributes.
	void mark_process(const RTLIL::Process *process)
	{
		mark_case(process->root_case);
		for (const RTLIL::SyncRule *sync : process->syncs) {
			if (sync->type == RTLIL::STi)
				continue;
			mark(sync->signal, CONSUMED);
			mark_actions(sync->actions);
			for (const RTLIL::MemWriteAction &write : sync->mem_write_actions) {
				mark(write.address, CONSUMED);
				mark(write.data, CONSUMED);
				mark(write.enable, CONSUMED);
			}
		}
	}

	// A switch reads what the decoders that proc makes of it read: of the
	// switch signal, only the bits that some case value compares (a default
	// case compares none, a don't-care bit of a casez value nothing), and the
	// wire bits of those values. A switch that assigns nothing, such as an
	// empty if, proc drops whole.
	void mark_case(const RTLIL::CaseRule &rule)
	{
		mark_actions(rule.actions);
		for (const RTLIL::SwitchRule *switch_rule : rule.switches) {
			if (!assigns_something(*switch_rule))
				continue;
			const RTLIL::SigSpec &signal = switch_rule->signal;
			for (const RTLIL::CaseRule *case_rule : switch_rule->cases) {
				for (const RTLIL::SigSpec &value : case_rule->compare)
					for (int i = 0, width = std::min(signal.size(), value.size()); i < width; i++)
						if (value[i] != RTLIL::State::Sa) {
							mark_bit(signal[i], CONSUMED);
							mark_bit(value[i], CONSUMED);
						}
				mark_case(*case_rule);
			}
		}
	}

	static bool assigns_something(const RTLIL::SwitchRule &switch_rule)
	{
		for (const RTLIL::CaseRule *case_rule : switch_rule.cases) {
			if (!case_rule->actions.empty())
				return true;
			for (const RTLIL::SwitchRule *inner : case_rule->switches)
				if (assigns_something(*inner))
					return true;
		}
		return false;
	}

	void mark_actions(const std::vector<RTLIL::SigSig> &actions)
	{
		for (const auto &[lhs, rhs] : actions) {
			mark(lhs, DRIVEN);
			mark(rhs, CONSUMED);
		}
	}

	// Whether a cell port on `signal` can change an answer that the rules
	// ask: the cells on settled nets cost no look-up of their type.
	bool may_add_facts(const RTLIL::SigSpec &signal) const
	{
		return visit_facts(signal, [&](int fact) { return !settled(facts[fact]); });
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

	bool any(const RTLIL::SigSpec &signal, uint8_t flag) const
	{
		return visit_facts(signal, [&](int fact) { return (facts[fact] & flag) != 0; });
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

// The parts of a module that the analysis reads first, in three steps, each
// once the step before has arrived: the module itself; the entries of its
// wire, cell and attribute dicts (each from its first entry in the dict's
// order, the last in memory) and its plain connections; then its first wires
// and cells (PortNetIndex::prefetch_first_members).
inline void prefetch_module(const RTLIL::Module *mod)
{
	const char *object = reinterpret_cast<const char *>(mod);
	for (size_t offset = 0; offset < sizeof(RTLIL::Module); offset += 64)
		__builtin_prefetch(object + offset);
}

template <typename Dict> void prefetch_dict_entries(const Dict &dict, int lines)
{
	if (dict.empty())
		return;
	// Addresses below the entries are fetched as well, harmlessly.
	const uintptr_t first = reinterpret_cast<uintptr_t>(&*dict.begin());
	for (int line = 0; line < lines; line++)
		__builtin_prefetch(reinterpret_cast<const void *>(first - 64 * line));
}

inline void prefetch_module_tables(const RTLIL::Module *mod)
{
	prefetch_dict_entries(mod->wires_, 4);
	prefetch_dict_entries(mod->cells_, 4);
	prefetch_dict_entries(mod->attributes, 2);
	const auto &connections = mod->connections();
	const uintptr_t first_connection = reinterpret_cast<uintptr_t>(connections.data());
	for (size_t offset = 0; offset < std::min(connections.size() * sizeof(RTLIL::SigSig), size_t(64 * 8)); offset += 64)
		__builtin_prefetch(reinterpret_cast<const void *>(first_connection + offset));
}

// What the analysis of a design finds.
struct UnconnectedPortsAnalysis {
	// The unconnected bits of every selected port wire that has any.
	dict<RTLIL::Wire *, pool<RTLIL::SigBit>> unconnected_ports;
	// The first cell met of each type that neither the design nor the host
	// knows, in the order met: such cells read and drive all they touch.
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
	dict<RTLIL::Wire *, pool<RTLIL::SigBit>> unconnected_ports;
	std::vector<RTLIL::Wire *> port_wires;
	const std::vector<RTLIL::Module *> modules = design->selected_modules(RTLIL::SELECT_ALL, boxes);
	if (!modules.empty())
		connectivity.prefetch_first_members(modules[0]);
	for (size_t k = 0; k < modules.size(); k++) {
		// In a design of many small modules, most of the time goes into
		// first reaching each module's parts: the three steps described at
		// prefetch_module run three, two and one module ahead.
		if (k + 3 < modules.size())
			prefetch_module(modules[k + 3]);
		if (k + 2 < modules.size())
			prefetch_module_tables(modules[k + 2]);
		if (k + 1 < modules.size())
			connectivity.prefetch_first_members(modules[k + 1]);
		RTLIL::Module *mod = modules[k];
		const bool whole_module = get_selected_port_wires(mod, port_wires);
		connectivity.setup(mod, port_wires, whole_module);
		add_unconnected_port_bits(connectivity, port_wires, unconnected_ports);
	}
	return {std::move(unconnected_ports), connectivity.first_cell_of_unknown_type()};
}

PRIVATE_NAMESPACE_END
