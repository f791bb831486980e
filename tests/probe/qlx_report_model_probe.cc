// A test-only plug-in, never installed. qlx_report_model_probe serialises the
// report records that the command itself never fills (scopes, connected cells,
// bit types, level counts), so that the tests can compare them byte for byte
// inside the host. qlx_compare_analyses checks that the command's analysis
// finds exactly what the rules, written out anew over the host's ModWalker,
// find. The same plug-in holds
// qlx_fuzz_locations (location_fuzz.cc).

#include "kernel/modtools.h"
#include "kernel/sigtools.h"
#include "kernel/yosys.h"

#include "helpers/port.h"
#include "utils/file_utils.h"
#include "analysis/unconnected_bits.h"

#include <deque>
#include <map>
#include <random>

// Defines two Yosys test commands, each registered by the global object that ends its struct. The
// first builds report records by hand for the selected objects of the top module, turns them into
// JSON and writes them sorted by name; the records only point to scopes that execute holds, so
// they must not outlive that call. The second hands one design to find_unconnected_ports and to
// unconnected_ports_by_mod_walker, and same_in_order decides whether the results match. That
// design is the host's own, or one that RandomDesign builds from a seed.
PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

struct ReportModelProbePass : public Pass {
	ReportModelProbePass() : Pass("qlx_report_model_probe", "write report records of the top module (tests only)") {}

	void help() override
	{
		log("\n");
		log("    qlx_report_model_probe [options] [selection]\n");
		log("\n");
		log("Writes, for the selected cells and wires of the top module, one line per\n");
		log("object: its name, a tab, and the JSON of a record built for it.\n");
		log("\n");
		log("    -scopes <file>\n");
		log("        the instantiation path of the object's containing scope\n");
		log("\n");
		log("    -cells <file>\n");
		log("        for each cell, its cell record with its scope, then without one\n");
		log("\n");
		log("    -ports <file>\n");
		log("        for each port wire, its port record with every bit unconnected and:\n");
		log("        bit type reset when the bit's offset is odd, enable always; the\n");
		log("        cells on the bit's net with their scopes; level count offset + 1,\n");
		log("        written for output ports only. Also logs how many distinct\n");
		log("        records a pool keeps of the records built twice.\n");
		log("\n");
	}

	void execute(std::vector<std::string> args, RTLIL::Design *design) override
	{
		std::string scopes_file, cells_file, ports_file;
		size_t argidx;
		// An option counts only when a file name follows it. A trailing `-scopes` therefore ends
		// the loop and reaches extra_args, which rejects it as an unknown option instead of taking
		// it for a selection.
		for (argidx = 1; argidx < args.size(); argidx++) {
			if (args[argidx] == "-scopes" && argidx + 1 < args.size()) {
				scopes_file = args[++argidx];
				continue;
			}
			if (args[argidx] == "-cells" && argidx + 1 < args.size()) {
				cells_file = args[++argidx];
				continue;
			}
			if (args[argidx] == "-ports" && argidx + 1 < args.size()) {
				ports_file = args[++argidx];
				continue;
			}
			break;
		}
		extra_args(args, argidx, design);

		RTLIL::Module *top = design->top_module();
		if (top == nullptr)
			log_cmd_error("The design has no top module.\n");

		ModuleHdlnameIndex index(top);
		// The index has to be filled before scope_of asks it for a containing scope.
		index.index();
		// Records refer to their scopes, which must stay where they are.
		std::deque<Helper::Scope> scopes;
		// Each call appends a new scope, even for an object asked about before. A deque's
		// push_back leaves its elements where they are, so the pointers handed out earlier stay
		// valid; a vector could move them as it grows.
		auto scope_of = [&](auto *object) {
			scopes.push_back(Helper::Scope{index.containing_scope(object).first, top});
			return &scopes.back();
		};

		Helper::with_location_errors_as_command_errors([&] {
			if (!scopes_file.empty()) {
				// Keyed by name, so that the file's order does not depend on the order of the
				// selection, and cells and wires come out interleaved.
				std::map<std::string, std::string> lines;
				for (auto cell : top->selected_cells())
					lines[log_id(cell->name)] = json11::Json(scope_of(cell)->to_json()).dump();
				for (auto wire : top->selected_wires())
					lines[log_id(wire->name)] = json11::Json(scope_of(wire)->to_json()).dump();
				write_lines(scopes_file, lines);
			}
			if (!cells_file.empty()) {
				std::map<std::string, std::string> lines;
				for (auto cell : top->selected_cells()) {
					Helper::Cell record = cell_record(cell, scope_of(cell));
					// The record is serialised with its scope first, because the next step clears
					// the pointer in the same record. The finished line has three fields: name,
					// JSON with the scope, JSON without it.
					std::string line = json11::Json(record.to_json()).dump();
					record.scope = nullptr;
					lines[log_id(cell->name)] = line + "\t" + json11::Json(record.to_json()).dump();
				}
				write_lines(cells_file, lines);
			}
			if (!ports_file.empty())
				write_ports(top, ports_file, scope_of);
		});
	}

	// Builds the record that both `-cells` and `-ports` use. The scope is borrowed, not copied,
	// and the location is set only for a cell that has a src attribute; the lambda supplies the
	// words that name the cell as the text's origin.
	static Helper::Cell cell_record(RTLIL::Cell *cell, const Helper::Scope *scope)
	{
		Helper::Cell record;
		record.cell = cell;
		record.name = log_id(cell->name);
		record.type = log_id(cell->type);
		if (cell->has_attribute(ID::src))
			record.verific_location = Helper::parse_location(cell->get_string_attribute(ID::src), [&] {
				return stringf("the src attribute of cell `%s'", log_id(cell->name));
			});
		record.scope = scope;
		return record;
	}

	template <typename ScopeOf> void write_ports(RTLIL::Module *top, const std::string &file, ScopeOf &scope_of)
	{
		SigMap sigmap(top);
		// Covers every cell of the module, selected or not, under the net's canonical bit. A cell
		// is listed once per pin bit on the net, so an $and with A and B on one net appears there
		// twice.
		dict<RTLIL::SigBit, std::vector<RTLIL::Cell *>> cells_on_net;
		for (auto cell : top->cells())
			for (auto &conn : cell->connections())
				for (auto bit : sigmap(conn.second))
					cells_on_net[bit].push_back(cell);

		std::map<std::string, std::string> lines;
		pool<Helper::Port> distinct;
		int built = 0;
		for (auto wire : top->selected_wires()) {
			if (!wire->port_input && !wire->port_output)
				continue;
			pool<RTLIL::SigBit> bits;
			for (int i = 0; i < wire->width; i++)
				bits.insert(RTLIL::SigBit(wire, i));
			Helper::Port port({wire, bits});
			for (int i = 0; i < wire->width; i++) {
				// The maps are keyed by the declared index, while the parity and the level follow
				// the position i. For a wire [5:4] with start_offset 4, i = 0 gives key 4, no
				// reset and level 1; i = 1 gives key 5, reset and level 2.
				int offset = wire->start_offset + i;
				port.bit_types[offset] = Helper::PortBitProperties{i % 2 == 1, true};
				auto found = cells_on_net.find(sigmap(RTLIL::SigBit(wire, i)));
				if (found != cells_on_net.end())
					for (auto cell : found->second)
						port.connected_cells[offset].insert(cell_record(cell, scope_of(cell)));
				port.missing_registration_levels[offset] = i + 1;
			}
			port.with_missing_registration_levels = wire->port_output;
			lines[log_id(wire->name)] = json11::Json(port.to_json()).dump();

			// The pool should hold one record for each such pair, which exercises the record's
			// hash and equality together. Three port wires give "3 distinct of 6 built" when each
			// copy matches its original and the ports differ.
			Helper::Port copy = port;
			distinct.insert(port);
			distinct.insert(copy);
			built += 2;
		}
		write_lines(file, lines);
		log("Pool of port records: %d distinct of %d built.\n", GetSize(distinct), built);
	}

	static void write_lines(const std::string &file, const std::map<std::string, std::string> &lines)
	{
		// The text is assembled whole and written in one call. With no lines the file is still
		// written, empty.
		std::string content;
		for (auto &[name, json] : lines)
			content += name + "\t" + json + "\n";
		const std::string reason = write_file(file, content);
		if (!reason.empty())
			log_cmd_error("Cannot write `%s': %s.\n", file, reason);
	}
} ReportModelProbePass;

using UnconnectedPorts = dict<RTLIL::Wire *, pool<RTLIL::SigBit>>;

// The reference: the rules written out on their own, bit by bit, over the
// host's ModWalker, which indexes every net of the module and answers every
// question. It shares no code with the command's analysis: each port bit's
// canonical bit is asked, as a one-bit signal, in the rules' order. A buffer
// cell ($buf, $_BUF_) is a connection: ModWalker is set up on copies of the
// modules in which each buffer is replaced by the connection it makes.
UnconnectedPorts unconnected_ports_by_mod_walker(RTLIL::Design *design, RTLIL::SelectBoxes boxes)
{
	// Owns the clones and frees them on return, so nothing in the result may point into it. That
	// is why the wires and bits found are translated back to the original module by name.
	RTLIL::Design copies;
	for (auto mod : design->modules()) {
		RTLIL::Module *copy = mod->clone();
		copies.add(copy);
		// The buffers are gathered first because cells must not be removed from a module while its
		// cells are being iterated.
		std::vector<RTLIL::Cell *> buffers;
		for (auto cell : copy->cells())
			if (cell->type.in(ID($buf), ID($_BUF_)))
				buffers.push_back(cell);
		for (auto cell : buffers) {
			// Y is joined to A before the cell goes, since the ports are read from the cell that
			// remove destroys.
			copy->connect(cell->getPort(ID::Y), cell->getPort(ID::A));
			copy->remove(cell);
		}
	}
	// Built only after all modules are copied: the walker learns the port directions of
	// instantiated modules from the design when it is constructed. Unselected modules are copied
	// for the same reason.
	ModWalker walker(&copies);
	UnconnectedPorts unconnected_ports;
	// Modules and wires are chosen through the original design, which carries the user's
	// selection; the clones serve only to answer questions about nets.
	for (auto mod : design->selected_modules(RTLIL::SELECT_ALL, boxes)) {
		RTLIL::Module *copy = copies.module(mod->name);
		walker.setup(copy);
		std::vector<RTLIL::Wire *> wires;
		for (auto wire : mod->selected_wires())
			wires.push_back(copy->wire(wire->name));

		// Inout bits whose net holds two or more selected port bits.
		dict<RTLIL::SigBit, int> port_bit_usage;
		pool<RTLIL::SigBit> tied_inout_bits;
		for (auto wire : wires)
			if (wire->port_input || wire->port_output)
				for (int i = 0; i < wire->width; i++)
					port_bit_usage[walker.sigmap(RTLIL::SigBit(wire, i))]++;
		// This needs a second pass, since a bit's count is final only when all selected ports are
		// counted. An inout joined to a selected output has a count of 2 and is tied; so are two
		// bits of one inout on the same net. An inout bit alone on its net stays at 1.
		for (auto wire : wires)
			if (wire->port_input && wire->port_output)
				for (int i = 0; i < wire->width; i++) {
					const RTLIL::SigBit bit = walker.sigmap(RTLIL::SigBit(wire, i));
					if (port_bit_usage.at(bit) >= 2)
						tied_inout_bits.insert(bit);
				}

		for (auto wire : wires) {
			if (!wire->port_input && !wire->port_output)
				continue;
			pool<RTLIL::SigBit> unconnected_bits;
			for (int i = 0; i < wire->width; i++) {
				const RTLIL::SigBit bit = walker.sigmap(RTLIL::SigBit(wire, i));
				const RTLIL::SigSpec net(bit);
				// An input needs a reader or an output port on its net; an output needs a driver,
				// an input port or a constant. An inout cannot use has_inputs or has_outputs,
				// because ModWalker lists the inout itself as both and the answer would be yes for
				// a lone bit. tied_inout_bits takes their place and counts selected ports only.
				bool connected;
				if (!wire->port_output)
					connected = walker.has_consumers(net) || walker.has_outputs(net);
				else if (!wire->port_input)
					connected = walker.has_drivers(net) || walker.has_inputs(net) || net.is_fully_const();
				else
					connected = walker.has_consumers(net) || walker.has_drivers(net) || net.is_fully_const() ||
					            tied_inout_bits.count(bit);
				if (!connected)
					unconnected_bits.insert(RTLIL::SigBit(mod->wire(wire->name), i));
			}
			// A port with every bit connected gets no entry, and neither does one of width zero,
			// whose loop never runs.
			if (!unconnected_bits.empty())
				unconnected_ports[mod->wire(wire->name)] = unconnected_bits;
		}
	}
	return unconnected_ports;
}

std::string describe(const UnconnectedPorts &unconnected_ports)
{
	std::string text;
	for (auto &[wire, bits] : unconnected_ports) {
		text += stringf("  %s.%s:", log_id(wire->module), log_id(wire));
		// Bits are printed by their position in the wire, counted from 0, not by their declared
		// index, and in the order that same_in_order compares.
		for (auto &bit : bits)
			text += stringf(" %d", bit.offset);
		text += "\n";
	}
	return text;
}

// Entry for entry and bit for bit, in the containers' own orders.
bool same_in_order(const UnconnectedPorts &a, const UnconnectedPorts &b)
{
	if (a.size() != b.size())
		return false;
	// The sizes are compared before each walk, so the second iterator cannot run past its end.
	// Wires are compared as pointers, which works only because both results refer to wires of the
	// same design.
	for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
		if (ia->first != ib->first || ia->second.size() != ib->second.size())
			return false;
		for (auto ba = ia->second.begin(), bb = ib->second.begin(); ba != ia->second.end(); ++ba, ++bb)
			if (*ba != *bb)
				return false;
	}
	return true;
}

// Compares both analyses on `design`; returns the number of ports found.
int compare_analyses(RTLIL::Design *design, RTLIL::SelectBoxes boxes, const std::string &what)
{
	// What the command finds, through its own index.
	const UnconnectedPorts found = find_unconnected_ports(design, boxes).unconnected_ports;
	// Both analyses get the same boxes argument, so they cover the same modules. A mismatch ends
	// in log_error, which does not return, so the count below is one that both agree on.
	const UnconnectedPorts reference = unconnected_ports_by_mod_walker(design, boxes);
	if (!same_in_order(found, reference))
		log_error("The analyses differ on %s.\nPort-net index:\n%sModWalker:\n%s", what, describe(found),
		          describe(reference));
	return GetSize(found);
}

// A random design of a few modules with ports of every direction and width,
// plain connections between bits and constants, built-in cells, cells of
// unknown types and instances of the other modules (with a port they lack),
// black boxes, and a random, often partial, selection.
struct RandomDesign {
	// Every random choice draws from this one generator, so adding, dropping or moving a draw
	// changes the design that a given seed stands for.
	std::mt19937 rng;
	RTLIL::Design *design;

	RandomDesign(uint32_t seed, RTLIL::Design *design) : rng(seed), design(design) {}

	// Gives a number from 0 to n - 1, so n must be at least 1. A test such as below(6) == 0 holds
	// about one time in six.
	int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

	RTLIL::SigBit random_bit(const std::vector<RTLIL::Wire *> &wires)
	{
		// Wires of width zero are left out, because below(0) has no valid range. With no wire
		// left, the bit is a constant; otherwise it is one about one time in six.
		std::vector<RTLIL::Wire *> usable;
		for (auto wire : wires)
			if (wire->width > 0)
				usable.push_back(wire);
		if (usable.empty() || below(6) == 0) {
			const RTLIL::State states[] = {RTLIL::State::S0, RTLIL::State::S1, RTLIL::State::Sx};
			return RTLIL::SigBit(states[below(3)]);
		}
		RTLIL::Wire *wire = usable[below(GetSize(usable))];
		return RTLIL::SigBit(wire, below(wire->width));
	}

	RTLIL::SigSpec random_signal(const std::vector<RTLIL::Wire *> &wires, int width)
	{
		RTLIL::SigSpec signal;
		for (int i = width; i > 0; i--)
			signal.append(random_bit(wires));
		return signal;
	}

	RTLIL::SigSpec random_signal(const std::vector<RTLIL::Wire *> &wires) { return random_signal(wires, 1 + below(3)); }

	void build()
	{
		std::vector<RTLIL::Module *> modules;
		for (int m = 1 + below(5); m > 0; m--) {
			RTLIL::Module *mod = design->addModule(stringf("\\m%d", GetSize(modules)));
			if (below(6) == 0)
				mod->set_bool_attribute(ID::blackbox);
			std::vector<RTLIL::Wire *> wires;
			for (int p = below(9); p > 0; p--) {
				RTLIL::Wire *wire = mod->addWire(stringf("\\p%d", GetSize(wires)), below(5));
				// 0 makes an input, 1 an output and 2 an inout, since each test excludes just one
				// value. Widths run from 0 to 4, so empty ports occur too.
				const int direction = below(3);
				wire->port_input = direction != 1;
				wire->port_output = direction != 0;
				wires.push_back(wire);
			}
			for (int w = below(13); w > 0; w--)
				wires.push_back(mod->addWire(stringf("\\w%d", GetSize(wires)), 1 + below(4)));
			// Fills the module's port list from the flags set above. The instances made further
			// down read that list, so this must come before them.
			mod->fixup_ports();

			// Plain connections of up to 8 bits, so that one connection can
			// join many wires to a port net.
			for (int c = below(6); c > 0; c--) {
				// One connection in three is 1 to 8 bits wide, the others a single bit. Both sides
				// use the same width, as connect requires.
				const int width = below(3) == 0 ? 1 + below(8) : 1;
				mod->connect(random_signal(wires, width), random_signal(wires, width));
			}

			for (int c = below(9); c > 0; c--) {
				// 0 is $not, 1 is $and, 2 a cell of unknown type, 3 an instance and 4 a buffer.
				const int kind = below(5);
				RTLIL::Cell *cell;
				if (kind == 4) {
					// A buffer, of one bit or of several, which connects.
					const int width = below(2) == 0 ? 1 : 1 + below(4);
					cell = mod->addCell(NEW_ID, width == 1 && below(2) == 0 ? ID($_BUF_) : ID($buf));
					if (cell->type == ID($buf))
						cell->setParam(ID::WIDTH, width);
					cell->setPort(ID::A, random_signal(wires, width));
					cell->setPort(ID::Y, random_signal(wires, width));
				} else if (kind == 0) {
					cell = mod->addCell(NEW_ID, ID($not));
					cell->setPort(ID::A, random_signal(wires));
					cell->setPort(ID::Y, random_signal(wires));
				} else if (kind == 1) {
					cell = mod->addCell(NEW_ID, ID($and));
					cell->setPort(ID::A, random_signal(wires));
					cell->setPort(ID::B, random_signal(wires));
					cell->setPort(ID::Y, random_signal(wires));
				} else if (kind == 2) {
					cell = mod->addCell(NEW_ID, ID(mystery));
					cell->setPort(ID(X), random_signal(wires));
				} else {
					// The current module joins the list only after its cells are made, so an
					// instance refers to an earlier module. The first module has none to choose
					// from and instantiates itself. Each port is left out about one time in three.
					RTLIL::Module *other = modules.empty() ? mod : modules[below(GetSize(modules))];
					cell = mod->addCell(NEW_ID, other->name);
					for (auto port : other->ports)
						if (below(3) != 0)
							cell->setPort(port, random_signal(wires));
					cell->setPort(ID(not_a_port), random_signal(wires));
				}
			}
			modules.push_back(mod);
		}

		// Select everything, or per module nothing, all of it, or some wires.
		if (below(3) == 0)
			return;
		// Returning before this point keeps the new design's full selection. From here the
		// selection starts empty, and a module given choice 0 stays out of it.
		design->push_empty_selection();
		for (auto mod : modules) {
			const int choice = below(3);
			if (choice == 1)
				design->select(mod);
			else if (choice == 2)
				for (auto wire : mod->wires())
					if (below(2) == 0)
						design->select(mod, wire);
		}
	}
};

struct CompareAnalysesPass : public Pass {
	CompareAnalysesPass()
	    : Pass("qlx_compare_analyses", "compare the analysis with the rules over ModWalker (tests only)")
	{
	}

	void help() override
	{
		log("\n");
		log("    qlx_compare_analyses [selection]\n");
		log("    qlx_compare_analyses -random <first_seed> <count>\n");
		log("\n");
		log("Runs the command's analysis and the unconnected-bit rules written out anew over the\n");
		log("host's ModWalker, on the selected modules of the design or on <count> random\n");
		log("designs, and fails unless both find the same ports with the same bits in the\n");
		log("same order. A design with processes is not compared: ModWalker does not see\n");
		log("them.\n");
		log("\n");
	}

	void execute(std::vector<std::string> args, RTLIL::Design *design) override
	{
		// This form ignores the host's design. With any other number of arguments, `-random` falls
		// through to extra_args and is rejected there as an option.
		if (args.size() == 4 && args[1] == "-random") {
			const uint32_t first_seed = std::stoul(args[2]);
			const int count = std::stoi(args[3]);
			int ports = 0, partly = 0;
			for (int i = 0; i < count; i++) {
				RTLIL::Design random_design;
				// Each design has its own seed, which the mismatch message names. A failure on
				// random design 17 can thus be repeated alone with `-random 17 1`.
				RandomDesign(first_seed + i, &random_design).build();
				const int found =
				  compare_analyses(&random_design, RTLIL::SB_UNBOXED_ONLY, stringf("random design %u", first_seed + i));
				ports += found;
				// Counts designs, while ports adds up their ports: results of 0, 3 and 2 give 2
				// designs and 5 ports.
				partly += found > 0;
			}
			log("The analyses agree on %d random designs, %d of them with unconnected ports (%d ports).\n", count,
			    partly, ports);
			return;
		}
		extra_args(args, 1, design);
		// One process in any module, selected or not, skips the whole comparison. The command then
		// ends normally, with this message in place of the count.
		for (auto mod : design->modules())
			if (!mod->processes.empty()) {
				log("The design has processes, which ModWalker does not see: the analyses are not compared.\n");
				return;
			}
		// Selected black boxes bring a warning here. The random designs contain them on purpose,
		// so that mode passes over them silently.
		const int ports = compare_analyses(design, RTLIL::SB_UNBOXED_WARN, "the design");
		log("The analyses agree on the design (%d ports).\n", ports);
	}
} CompareAnalysesPass;

PRIVATE_NAMESPACE_END
