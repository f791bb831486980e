// A cell connected to a port bit, as the reports describe it.
#pragma once

#include "helpers/mod.h"
#include "helpers/scope.h"

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

namespace Helper {

struct Cell {
	RTLIL::Cell *cell = nullptr; // read for its module
	std::string name;
	std::string type;
	VerificLocation verific_location;
	const Scope *scope = nullptr; // where the cell sits in the instance hierarchy; not owned

	json11::Json::object to_json() const
	{
		return json11::Json::object{
			{"name", name},
			{"type", type},
			{"location", verific_location.to_json()},
			{"scope", scope ? scope->to_json() : json11::Json::array{}},
			{"module", Mod(cell->module).to_json()},
		};
	}

	// Records of the same cell in the same scope are equal, also when each
	// refers to a Scope object of its own.
	bool operator==(const Cell &other) const
	{
		const bool same_scope = scope == other.scope || (scope && other.scope && *scope == *other.scope);
		return cell == other.cell && name == other.name && type == other.type &&
		       verific_location == other.verific_location && same_scope;
	}

	[[nodiscard]] Hasher hash_into(Hasher h) const
	{
		h.eat(name);
		h.eat(type);
		return verific_location.hash_into(h);
	}
};

} // namespace Helper

PRIVATE_NAMESPACE_END
