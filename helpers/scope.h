// Where something sits in the instance hierarchy of a flattened design: the
// chain of instances from one scope of the top module's hdlname index up to
// the top module, read from the $scopeinfo cells that flatten leaves behind.
#pragma once

#include "helpers/verific_location.h"
#include "kernel/scopeinfo.h"

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

namespace Helper {

struct Scope {
	ModuleHdlnameIndex::Cursor cursor;
	RTLIL::Module *top_module = nullptr; // the module whose index `cursor` belongs to; not owned

	json11::Json::array to_json() const { return instantiation_path_as_json(cursor); }

	bool operator==(const Scope &other) const { return cursor == other.cursor && top_module == other.top_module; }

	// The entries from `scope` up to the top module, innermost first, so the
	// array is one longer than the scope is deep.
	json11::Json::array instantiation_path_as_json(ModuleHdlnameIndex::Cursor scope) const
	{
		json11::Json::array path;
		while (!scope.is_root()) {
			path.push_back(current_scope_as_json(scope));
			scope = scope.parent();
		}
		path.push_back(current_scope_as_json(scope));
		return path;
	}

	json11::Json::object current_scope_as_json(ModuleHdlnameIndex::Cursor scope) const
	{
		if (scope.is_root()) {
			auto carrier = [&] { return stringf("the src attribute of module `%s'", log_id(top_module->name)); };
			return json11::Json::object{
			  {"module",
			   json11::Json::object{
			     {"name", top_module->get_string_attribute(ID::hdlname)},
			     {"location", parse_location(top_module->get_string_attribute(ID::src), carrier).to_json()},
			   }},
			};
		}

		// A scope that the index holds no entry for is as unknown as one
		// whose entry is a wire or an ordinary cell.
		RTLIL::Cell *scope_cell = scope.has_entry() ? scope.entry().cell() : nullptr;
		if (scope_cell == nullptr || scope_cell->type != ID($scopeinfo)) {
			log_warning("Unknown scope\n");
			return {};
		}

		auto recorded = [&](ScopeinfoAttrs side, RTLIL::IdString attribute) {
			return scopeinfo_get_attribute(scope_cell, side, attribute).decode_string();
		};
		auto recorded_location = [&](ScopeinfoAttrs side, RTLIL::IdString attribute) {
			const char *side_name = side == ScopeinfoAttrs::Module ? "module" : "instance";
			return parse_location(recorded(side, attribute),
			                      [&] {
				                      return stringf("the %s attribute of %s `%s' recorded by cell `%s' in module `%s'",
				                                     log_id(attribute), side_name, log_id(scope.scope_name),
				                                     log_id(scope_cell->name), log_id(top_module->name));
			                      })
			  .to_json();
		};

		json11::Json::object module_location, architecture_location;
		if (scopeinfo_has_attribute(scope_cell, ScopeinfoAttrs::Module, ID(src_entity))) {
			module_location = recorded_location(ScopeinfoAttrs::Module, ID(src_entity));
			architecture_location = recorded_location(ScopeinfoAttrs::Module, ID::src);
		} else {
			module_location = recorded_location(ScopeinfoAttrs::Module, ID::src);
		}

		return json11::Json::object{
		  {"instance",
		   json11::Json::object{
		     {"name", log_id(scope.scope_name)},
		     {"location", recorded_location(ScopeinfoAttrs::Cell, ID::src)},
		   }},
		  {"module",
		   json11::Json::object{
		     {"name", recorded(ScopeinfoAttrs::Module, ID::hdlname)},
		     {"location", module_location},
		     {"architecture_location", architecture_location},
		   }},
		};
	}
};

} // namespace Helper

PRIVATE_NAMESPACE_END
