// A netlist of the selected modules in the form of Yosys's write_json, but
// only what names modules and their instances: each module's attributes
// that say so (blackbox, hdlname, and qlx_library on a module that the first
// command read from a library file, which is no top), its parameters' values, its ports with
// their directions, and its cells that are instances (of a module, or the
// $scopeinfo cells that flatten leaves for those it removed) with their type
// and the attributes that name them (module, hdlname). write_json itself
// takes no module that still holds processes, and writes every cell.
#pragma once

#include "kernel/yosys.h"
#include "libs/json11/json11.hpp"
#include "utils/file_utils.h"

#include <algorithm>
#include <functional>

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

namespace Helper {

// A value as write_json writes a parameter or an attribute: a string as it
// stands, with a blank after it where it could pass for bits; else its bits.
inline json11::Json netlist_value(const RTLIL::Const &value)
{
	if (!(value.flags & RTLIL::CONST_FLAG_STRING))
		return value.as_string();
	std::string text = value.decode_string();
	const size_t bits_end = text.find_first_not_of("01xz");
	if (bits_end == std::string::npos || text.find_first_not_of(' ', bits_end) == std::string::npos)
		text += " ";
	return text;
}

// The selected modules and their names, in the order in which write_json
// writes them (by identifier).
template <typename Item> void sort_by_identifier(std::vector<Item *> &items)
{
	std::sort(items.begin(), items.end(), [](const Item *a, const Item *b) { return a->name.str() < b->name.str(); });
}

// The attributes among `names` that `object` has, as write_json writes them.
inline json11::Json::object netlist_attributes(const RTLIL::AttrObject *object,
                                               std::initializer_list<RTLIL::IdString> names)
{
	json11::Json::object attributes;
	for (RTLIL::IdString name : names) {
		auto found = object->attributes.find(name);
		if (found != object->attributes.end())
			attributes[name.unescape()] = netlist_value(found->second);
	}
	return attributes;
}

// Whether a cell names an instance: of a module (a type without a $, or a
// parameter set's), or the $scopeinfo cell that flatten leaves of one.
inline bool names_instance(const RTLIL::Cell *cell)
{
	return cell->type == ID($scopeinfo) || !cell->type.begins_with("$") || cell->type.begins_with("$paramod");
}

// Such a cell as the netlist writes it.
inline json11::Json netlist_cell(const RTLIL::Cell *cell)
{
	return json11::Json::object{{"type", cell->type.unescape()},
	                            {"attributes", netlist_attributes(cell, {ID::module, ID::hdlname})}};
}

// The cells of `mod` that name instances, by name, as the netlist writes them.
inline json11::Json::object instance_cells_of(RTLIL::Module *mod)
{
	json11::Json::object cells;
	for (RTLIL::Cell *cell : mod->cells())
		if (names_instance(cell))
			cells[cell->name.unescape()] = netlist_cell(cell);
	return cells;
}

// The netlist of `modules`, each module with the cells that `cells_of`
// gives it.
inline void write_netlist(std::vector<RTLIL::Module *> modules, ReportFile &file,
                          const std::function<json11::Json::object(RTLIL::Module *)> &cells_of = instance_cells_of)
{
	sort_by_identifier(modules);
	file.write("{\"modules\": {");
	const char *separator = "";
	std::string text;
	for (RTLIL::Module *mod : modules) {
		json11::Json::object parameters;
		for (const auto &[name, value] : mod->parameter_default_values)
			parameters[name.unescape()] = netlist_value(value);
		json11::Json::object ports;
		for (RTLIL::IdString name : mod->ports) {
			const RTLIL::Wire *wire = mod->wire(name);
			if (wire == nullptr)
				continue;
			const char *direction = wire->port_input && wire->port_output ? "inout" : wire->port_input ? "input" : "output";
			ports[name.unescape()] = json11::Json::object{{"direction", direction}};
		}
		json11::Json::object module{{"attributes", netlist_attributes(mod, {ID::blackbox, ID::hdlname, ID(qlx_library)})},
		                            {"ports", ports},
		                            {"cells", cells_of(mod)}};
		if (!parameters.empty())
			module["parameter_default_values"] = parameters;
		text.clear();
		json11::Json(mod->name.unescape()).dump(text);
		file.write(separator);
		file.write(text);
		file.write(": ");
		text.clear();
		json11::Json(module).dump(text);
		file.write(text);
		separator = ", ";
	}
	file.write("}}");
}

// The netlist of the selected modules.
inline void write_netlist(RTLIL::Design *design, ReportFile &file)
{
	write_netlist(design->selected_modules(RTLIL::SELECT_ALL, RTLIL::SB_ALL), file);
}

} // namespace Helper

PRIVATE_NAMESPACE_END
