// A reported port: its wire, direction, unconnected bits and source location.
#pragma once

#include "helpers/cell.h"
#include "helpers/mod.h"
#include "helpers/verific_location.h"
#include "utils/wire_utils.h"

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

namespace Helper {

// json11 numbers are int or double. An integer past the 32-bit range is
// written through a double, which holds it exactly (the offsets here stay
// far below 2^53) and which json11 writes without a fraction or exponent.
inline json11::Json json_integer(int64_t value)
{
	if (value >= INT32_MIN && value <= INT32_MAX)
		return int(value);
	return double(value);
}

struct PortBitProperties {
	bool reset = false;
	bool enable = false;

	json11::Json::object to_json() const { return json11::Json::object{{"reset", reset}, {"enable", enable}}; }

	bool operator==(const PortBitProperties &other) const { return reset == other.reset && enable == other.enable; }

	[[nodiscard]] Hasher hash_into(Hasher h) const
	{
		h.eat(reset);
		h.eat(enable);
		return h;
	}
};

// A wire's source location, from its src attribute; the unset location
// where it has none.
inline VerificLocation location_of_wire(const RTLIL::Wire *wire)
{
	const auto src = wire->attributes.find(ID::src);
	if (src == wire->attributes.end())
		return {};
	return parse_location(src->second.decode_string(), [&] {
		return stringf("the src attribute of wire `%s' in module `%s'", wire->name.unescape(), log_id(wire->module->name));
	});
}

struct Port {
	RTLIL::Wire *wire = nullptr;
	std::string name;
	bool in = false;
	bool out = false;
	pool<int64_t> bit_offsets; // HDL indices of the unconnected bits; empty when all are
	dict<int, PortBitProperties> bit_types;
	dict<int, pool<Cell>> connected_cells;
	VerificLocation verific_location;
	dict<int, int> missing_registration_levels;
	bool with_missing_registration_levels = false;

	// From one entry of the analysis: a port wire and its unconnected bits.
	explicit Port(const std::pair<RTLIL::Wire *, pool<RTLIL::SigBit>> &entry)
	{
		wire = entry.first;
		// The text that log_id gives, without the copy that log_id keeps
		// for the life of the process.
		name = wire->name.unescape();
		in = wire->port_input;
		out = wire->port_output;
		bit_offsets = actual_bit_offsets(wire, entry.second);
		verific_location = location_of_wire(wire);
	}

	// The row of the text report, given the name of the wire's module record
	// (which the report reads once per module): name, unconnected bits, in?,
	// out?, module, line. Names are written as they are, "|" and blanks
	// included.
	std::string to_text(const std::string &module_name) const
	{
		std::string row = name + "|";
		if (bit_offsets.empty())
			row += "all";
		const char *separator = "";
		for (int64_t offset : bit_offsets) {
			row += separator + std::to_string(offset);
			separator = " ";
		}
		row += in ? "|true|" : "|false|";
		row += out ? "true|" : "false|";
		return row + module_name + "|" + std::to_string(verific_location.begin_line);
	}

	json11::Json::object to_json() const { return to_json(Mod(wire->module).to_json()); }

	// The same, given the object of the wire's module record.
	json11::Json::object to_json(const json11::Json &module_object) const
	{
		json11::Json::array bit_types_json;
		for (const auto &[offset, properties] : bit_types)
			bit_types_json.push_back(json11::Json::object{{"bit_offset", offset}, {"type", properties.to_json()}});

		json11::Json::array connected_cells_json;
		for (const auto &[offset, cells] : connected_cells) {
			json11::Json::array cells_json;
			for (const auto &cell : cells)
				cells_json.push_back(cell.to_json());
			connected_cells_json.push_back(json11::Json::object{{"bit_offset", offset}, {"cells", cells_json}});
		}

		json11::Json::array bit_offsets_json;
		for (int64_t offset : bit_offsets)
			bit_offsets_json.push_back(json_integer(offset));

		json11::Json::object port{
			{"name", name},
			{"in", in},
			{"out", out},
			{"start_offset", wire->start_offset},
			{"end_offset", json_integer(last_offset(wire))},
			{"upto", wire->upto},
			{"location", verific_location.to_json()},
			{"bit_offsets", bit_offsets_json},
			{"bit_types", bit_types_json},
			{"connected_cells", connected_cells_json},
			{"module", module_object},
		};
		if (with_missing_registration_levels) {
			json11::Json::array levels_json;
			for (const auto &[offset, levels] : missing_registration_levels)
				levels_json.push_back(json11::Json::object{{"bit_offset", offset}, {"levels", levels}});
			port["bit_missing_registration_levels"] = levels_json;
		}
		return port;
	}

	bool operator==(const Port &other) const
	{
		return wire == other.wire && name == other.name && in == other.in && out == other.out &&
		       bit_offsets == other.bit_offsets && bit_types == other.bit_types &&
		       connected_cells == other.connected_cells && verific_location == other.verific_location &&
		       missing_registration_levels == other.missing_registration_levels &&
		       with_missing_registration_levels == other.with_missing_registration_levels;
	}

	[[nodiscard]] Hasher hash_into(Hasher h) const
	{
		h.eat(name);
		h.eat(in);
		h.eat(out);
		return verific_location.hash_into(h);
	}
};

} // namespace Helper

PRIVATE_NAMESPACE_END
