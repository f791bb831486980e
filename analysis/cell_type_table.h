// Which ports of a cell drive and which read its signals.
#pragma once

#include "kernel/newcelltypes.h"
#include "kernel/yosys.h"

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// The design's cell-type table: the host's built-in cell types and the
// modules of the design (a port counts by its wire's direction, an inout as
// both). A cell of a type that the table lacks drives and reads all its
// connections; such types are recorded with the first cell met of each.
//
// A module's entry is made when a cell of its type is first asked about: a
// table set up from the whole design would hold the same entries, made from
// the same modules, but making one for every module of a large hierarchy
// costs about as much as analysing a small module.
struct CellTypeTable {
	explicit CellTypeTable(RTLIL::Design *design) : design(design) { ct.setup(); }

	// Whether the table knows the type of `cell`: a built-in type or a
	// module of the design, whose entry need not be made to tell. A type
	// that the table lacks is recorded.
	bool knows_type_of(RTLIL::Cell *cell)
	{
		if (ct.static_cell_types(cell->type) || design->module(cell->type) != nullptr)
			return true;
		if (!first_cell_of_unknown_type.count(cell->type))
			first_cell_of_unknown_type[cell->type] = cell;
		return false;
	}

	// Whether a port of a cell of `type` drives and reads its signal.
	std::pair<bool, bool> drives_and_reads(RTLIL::IdString type, RTLIL::IdString port)
	{
		look_up(type);
		if (!ct.cell_known(type))
			return {true, true};
		return {ct.cell_output(type, port), ct.cell_input(type, port)};
	}

	// The first cell met of each type that the table lacks, newest first, as
	// the host's dict iterates.
	dict<RTLIL::IdString, RTLIL::Cell *> first_cell_of_unknown_type;

private:
	RTLIL::Design *design;
	NewCellTypes ct;
	pool<RTLIL::IdString> types_looked_up;

	void look_up(RTLIL::IdString type)
	{
		if (types_looked_up.insert(type).second)
			if (RTLIL::Module *module = design->module(type))
				ct.setup_module(module);
	}
};

PRIVATE_NAMESPACE_END
