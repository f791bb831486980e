// A report of qlx_unconnected_ports (unconnected_ports.json), as the program
// reads it: port object by port object, each checked against the report's
// schema, and handed on as it is read, so that memory holds one port at a
// time, whatever the size of the report.
#pragma once

#include "lint/json_input.h"

#include <vector>

namespace lint {

// A source range; `line` is -1 when the report has none ({}).
struct SourceRange {
	std::string file;
	int64_t line = -1, column = -1, end_line = -1, end_column = -1;

	bool is_set() const { return line != -1; }

	// Whether an editor can go there: a file, and a line and column that
	// count from 1.
	bool usable() const { return !file.empty() && line >= 1 && column >= 1; }
};

struct ReportedModule {
	std::string full_name; // the module's identifier
	std::string hdlname;   // the name the HDL gave it, "" when not recorded
	SourceRange location;
};

struct ReportedPort {
	std::string name;
	bool in = false, out = false;
	int64_t start_offset = 0, end_offset = 0;
	bool upto = false;
	std::vector<int64_t> bit_offsets; // HDL indices; empty when every bit is unconnected
	SourceRange location;

	int64_t width() const { return end_offset - start_offset + 1; }
};

namespace report_detail {

// Reads a location object into `range` ({} gives the unset range).
inline void read_location(json::value value, const Where &where, SourceRange &range)
{
	range.file.clear();
	range.line = range.column = range.end_line = range.end_column = -1;
	bool has_file = false;
	int numbers = 0;
	for (auto field_result : get_object(value, where)) {
		json::field field = field_of(field_result);
		const std::string_view key = field.escaped_key();
		const Where at = where.member(key);
		if (key == "file_path") {
			range.file = get_string(field.value(), at);
			has_file = true;
			continue;
		}
		int64_t *number = key == "begin_line"     ? &range.line
		                  : key == "begin_column" ? &range.column
		                  : key == "end_line"     ? &range.end_line
		                  : key == "end_column"   ? &range.end_column
		                                          : nullptr;
		if (number == nullptr)
			throw InputError(at.text() + " is no member of a location");
		*number = get_integer(field.value(), at);
		if (*number < INT32_MIN || *number > INT32_MAX)
			throw InputError(at.text() + " is past the 32-bit range");
		numbers++;
	}
	if (has_file != (numbers != 0) || (has_file && numbers != 4))
		throw InputError(where.text() + " is neither {} nor a whole location (file_path, begin_line, begin_column, "
		                                "end_line, end_column)");
}

// The members of an array of objects that the program does not use: each
// must be an object.
inline void check_objects(json::value value, const Where &where)
{
	for (auto element : get_array(value, where))
		get_object(element.value(), where);
}

// Reads a module object into `module`.
inline void read_module(json::value value, const Where &where, ReportedModule &module)
{
	SourceRange architecture_location; // checked, not kept
	std::string_view full_name, hdlname;
	unsigned seen = 0;
	for (auto field_result : get_object(value, where)) {
		json::field field = field_of(field_result);
		const std::string_view key = field.escaped_key();
		const Where at = where.member(key);
		auto is = [&](std::string_view name, unsigned bit) {
			seen |= (key == name) << bit;
			return key == name;
		};
		if (is("full_name", 0))
			full_name = get_string(field.value(), at);
		else if (is("name", 1))
			hdlname = get_string(field.value(), at);
		else if (is("library", 2))
			get_string(field.value(), at);
		else if (is("blackbox", 3))
			get_bool(field.value(), at);
		else if (is("location", 4))
			read_location(field.value(), at, module.location);
		else if (is("architecture_location", 5))
			read_location(field.value(), at, architecture_location);
		else
			throw InputError(at.text() + " is no member of a module");
	}
	if (seen != 0x3f)
		throw InputError(where.text() + " lacks members of a module (full_name, name, library, blackbox, location, "
		                                "architecture_location)");
	module.full_name = full_name;
	module.hdlname = hdlname;
}

} // namespace report_detail

// Reads the report at `path`, calling `visit(module, port)` with each port,
// in the report's order. Anything that is not such a report (not JSON,
// truncated, empty, or not of the report's schema) is an InputError that
// says what and where; the ports before it have been visited.
template <typename Visit> void read_report(const std::string &path, Visit &&visit)
{
	using namespace report_detail;
	const simdjson::padded_string text = load_json_file(path);
	ReportedModule module;
	ReportedPort port;
	try {
		json::parser parser;
		json::document document = parser.iterate(text);
		json::array ports;
		if (auto error = document.get_array().get(ports))
			throw InputError(error == simdjson::INCORRECT_TYPE ? "is not a JSON array of ports"
			                                                   : std::string("is not valid JSON: ") +
			                                                       simdjson::error_message(error));
		int index = 0;
		for (auto element : ports) {
			index++;
			const Where where{nullptr, "port", index};
			port.bit_offsets.clear();
			unsigned seen = 0; // the members met, one bit each
			for (auto field_result : get_object(element.value(), where)) {
				json::field field = field_of(field_result);
				const std::string_view key = field.escaped_key();
				const Where at = where.member(key);
				auto is = [&](std::string_view name, unsigned bit) {
					seen |= (key == name) << bit;
					return key == name;
				};
				if (is("bit_offsets", 0)) {
					for (auto offset : get_array(field.value(), at))
						port.bit_offsets.push_back(get_integer(offset.value(), at));
				} else if (is("bit_types", 1) || is("connected_cells", 2) || key == "bit_missing_registration_levels") {
					check_objects(field.value(), at);
				} else if (is("end_offset", 3)) {
					port.end_offset = get_integer(field.value(), at);
				} else if (is("in", 4)) {
					port.in = get_bool(field.value(), at);
				} else if (is("location", 5)) {
					read_location(field.value(), at, port.location);
				} else if (is("module", 6)) {
					read_module(field.value(), at, module);
				} else if (is("name", 7)) {
					port.name = get_string(field.value(), at);
				} else if (is("out", 8)) {
					port.out = get_bool(field.value(), at);
				} else if (is("start_offset", 9)) {
					port.start_offset = get_integer(field.value(), at);
				} else if (is("upto", 10)) {
					port.upto = get_bool(field.value(), at);
				} else {
					throw InputError(at.text() + " is no member of a port");
				}
			}
			if (seen != 0x7ff)
				throw InputError(where.text() + " lacks members of a port (name, in, out, start_offset, end_offset, upto, "
				                              "location, bit_offsets, bit_types, connected_cells, module)");
			auto named = [&] { return where.text() + " (`" + port.name + "')"; };
			if (!port.in && !port.out)
				throw InputError(named() + " is neither an input nor an output");
			if (port.end_offset < port.start_offset)
				throw InputError(named() + " ends before it starts");
			for (int64_t offset : port.bit_offsets)
				if (offset < port.start_offset || offset > port.end_offset)
					throw InputError(named() + " has bit " + std::to_string(offset) + ", outside [" +
					                 std::to_string(port.start_offset) + ", " + std::to_string(port.end_offset) + "]");
			visit(static_cast<const ReportedModule &>(module), static_cast<const ReportedPort &>(port));
		}
		if (!document.at_end())
			throw InputError("holds more after its array of ports");
	} catch (const simdjson::simdjson_error &error) {
		throw InputError(std::string("is not valid JSON: ") + error.what());
	}
}

} // namespace lint
