// A host module as the reports describe it.
#pragma once

#include "helpers/verific_location.h"

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

namespace Helper {

struct Mod {
	RTLIL::Module *mod = nullptr;
	std::string full_name; // the module's identifier, as log_id shows it
	std::string name;      // the HDL name (hdlname), empty when not recorded
	std::string library;
	bool blackbox = false;

	explicit Mod(RTLIL::Module *module)
	{
		full_name = module->name.unescape(); // log_id's text, without the copy it keeps
		name = module->get_string_attribute(ID::hdlname);
		library = module->get_string_attribute(ID(library));
		blackbox = module->get_bool_attribute(ID::blackbox);
		mod = module;
	}

	// A module with an entity location (an entity with a separate
	// architecture) has "location" from src_entity and "architecture_location"
	// from src; any other module has "location" from src.
	json11::Json::object to_json() const
	{
		json11::Json::object location, architecture_location;
		if (mod->has_attribute(ID(src_entity))) {
			location = parse_attribute(ID(src_entity)).to_json();
			if (mod->has_attribute(ID::src))
				architecture_location = parse_attribute(ID::src).to_json();
		} else if (mod->has_attribute(ID::src)) {
			location = parse_attribute(ID::src).to_json();
		}
		return json11::Json::object{
			{"full_name", full_name},
			{"name", name},
			{"library", library},
			{"blackbox", blackbox},
			{"location", location},
			{"architecture_location", architecture_location},
		};
	}

private:
	VerificLocation parse_attribute(RTLIL::IdString attribute) const
	{
		return parse_location(mod->get_string_attribute(attribute), [&] {
			return stringf("the %s attribute of module `%s'", log_id(attribute), full_name);
		});
	}
};

} // namespace Helper

PRIVATE_NAMESPACE_END
