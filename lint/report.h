// A report of qlx_unconnected_ports (unconnected_ports.json), as the program
// reads it: port object by port object, each checked against the report's
// schema, and handed on as it is read, so that no port is kept. The text
// itself is held whole (with simdjson's index of it): the program's memory
// grows with the report's size, about twice it.
#pragma once

#include "lint/json_input.h"

#include <vector>

namespace {
namespace lint {

// A source range; `line` is -1 when the report has none ({}).
struct SourceRange {
	std::string file;
	int64_t line = -1, column = -1, end_line = -1, end_column = -1;

	// Whether an editor can go there: a file, and a line and column that
	// count from 1.
	bool usable() const { return !file.empty() && line >= 1 && column >= 1; }
};

struct ReportedModule {
	std::string full_name; // the module's identifier
	std::string hdlname;   // the name the HDL gave it, "" when not recorded
};

struct ReportedPort {
	std::string name;
	bool in = false, out = false;
	int64_t start_offset = 0, end_offset = 0;
	bool upto = false;
	std::vector<int64_t> bit_offsets; // HDL indices; empty when every bit is unconnected
	SourceRange location;
};

namespace report_detail {

// Reads a location object into `range` ({} gives the unset range).
inline void read_location(json::value value, const Where &where, SourceRange &range)
{
	static constexpr std::string_view members[] = {"begin_column", "begin_line", "end_column", "end_line", "file_path"};
	enum { BEGIN_COLUMN, BEGIN_LINE, END_COLUMN, END_LINE, FILE_PATH };
	range.file.clear();
	range.line = range.column = range.end_line = range.end_column = -1;
	MembersMet met(where, members);
	for_each_member(value, where, [&](std::string_view key, json::value member, const Where &at) {
		int64_t *number = nullptr;
		switch (met.which(key)) {
		case FILE_PATH:
			range.file = get_string(member, at);
			return;
		case BEGIN_LINE:
			number = &range.line;
			break;
		case BEGIN_COLUMN:
			number = &range.column;
			break;
		case END_LINE:
			number = &range.end_line;
			break;
		case END_COLUMN:
			number = &range.end_column;
			break;
		default:
			throw InputError(at.text() + " is no member of a location");
		}
		*number = get_integer(member, at);
		if (*number < INT32_MIN || *number > INT32_MAX)
			throw InputError(at.text() + " is past the 32-bit range");
	});
	const bool has_file = met.bits & (1u << FILE_PATH);
	const bool has_numbers = met.bits & ~(1u << FILE_PATH);
	if (has_file != has_numbers || (has_file && !met.all(5)))
		throw InputError(where.text() + " is neither {} nor a whole location (file_path, begin_line, begin_column, "
		                                "end_line, end_column)");
}

// The members of an array of objects that the program does not use: each
// must be an object.
inline void check_objects(json::value value, const Where &where)
{
	for (auto element : get_array(value, where)) {
		json::value object = element.value();
		json::json_type type;
		if (object.type().get(type) != simdjson::SUCCESS || type != json::json_type::object)
			throw InputError(where.text() + " holds an element that is not an object");
		check_json(object, where);
	}
}

// Reads a module object into `module`.
inline void read_module(json::value value, const Where &where, ReportedModule &module)
{
	static constexpr std::string_view members[] = {"architecture_location", "blackbox", "full_name", "library",
	                                               "location",              "name"};
	enum { ARCHITECTURE_LOCATION, BLACKBOX, FULL_NAME, LIBRARY, LOCATION, NAME };
	SourceRange location, architecture_location; // checked, not kept
	std::string_view full_name, hdlname;
	MembersMet met(where, members);
	for_each_member(value, where, [&](std::string_view key, json::value member, const Where &at) {
		switch (met.which(key)) {
		case FULL_NAME:
			full_name = get_string(member, at);
			break;
		case NAME:
			hdlname = get_string(member, at);
			break;
		case LIBRARY:
			get_string(member, at);
			break;
		case BLACKBOX:
			get_bool(member, at);
			break;
		case LOCATION:
			read_location(member, at, location);
			break;
		case ARCHITECTURE_LOCATION:
			read_location(member, at, architecture_location);
			break;
		default:
			throw InputError(at.text() + " is no member of a module");
		}
	});
	if (!met.all(6))
		throw InputError(where.text() + " lacks members of a module (full_name, name, library, blackbox, location, "
		                                "architecture_location)");
	module.full_name = full_name;
	module.hdlname = hdlname;
}

// How a port's errors name it: port 3 (`a').
inline std::string named_port(const ReportedPort &port, const Where &where)
{
	return where.text() + " (`" + port.name + "')";
}

// Checks that `bits` (HDL indices) lie within the port.
inline void check_bits_of_port(const ReportedPort &port, const std::vector<int64_t> &bits, const Where &where)
{
	for (int64_t offset : bits)
		if (offset < port.start_offset || offset > port.end_offset)
			throw InputError(named_port(port, where) + " has bit " + std::to_string(offset) + ", outside [" +
			                 std::to_string(port.start_offset) + ", " + std::to_string(port.end_offset) + "]");
}

// Checks a port as read: a direction, a width that a wire of Yosys's can
// have, and its bits within it.
inline void check_port(const ReportedPort &port, const Where &where)
{
	if (!port.in && !port.out)
		throw InputError(named_port(port, where) + " is neither an input nor an output");
	if (port.end_offset < port.start_offset)
		throw InputError(named_port(port, where) + " ends before it starts");
	// Yosys's wires count their bits in an int: a port wider than that is no
	// report of Yosys's (and its bits would not fit in memory).
	if (uint64_t(port.end_offset) - uint64_t(port.start_offset) >= uint64_t(INT32_MAX))
		throw InputError(named_port(port, where) + " has " +
		                 std::to_string(uint64_t(port.end_offset) - uint64_t(port.start_offset) + 1) +
		                 " bits, more than a wire of Yosys's has");
	check_bits_of_port(port, port.bit_offsets, where);
}

} // namespace report_detail

// Reads the report at `path`, calling `visit(module, port)` with each port,
// in the report's order. Anything that is not such a report (not JSON,
// truncated, empty, or not of the report's schema) is an InputError that
// says what and where; the ports before it have been visited.
template <typename Visit> void read_report(const std::string &path, Visit &&visit)
{
	using namespace report_detail;
	// The members of a port, the last one optional.
	static constexpr std::string_view port_members[] = {
	        "bit_offsets", "bit_types", "connected_cells", "end_offset", "in",   "location",
	        "module",      "name",      "out",             "start_offset", "upto", "bit_missing_registration_levels"};
	enum {
		BIT_OFFSETS, BIT_TYPES, CONNECTED_CELLS, END_OFFSET, IN, LOCATION,
		MODULE, NAME, OUT, START_OFFSET, UPTO, BIT_MISSING_REGISTRATION_LEVELS
	};
	const JsonText text = load_json_file(path);
	ReportedModule module;
	std::string_view module_text; // the last module object read, with the blanks after it
	ReportedPort port;
	try {
		json::parser parser;
		json::document document = parser.iterate(text);
		json::array ports;
		if (auto error = document.get_array().get(ports))
			throw InputError(not_a("a JSON array of ports", error));
		int index = 0;
		for (auto element : ports) {
			index++;
			const Where where{nullptr, "port", index};
			port.bit_offsets.clear();
			MembersMet met(where, port_members);
			for_each_member(element.value(), where, [&](std::string_view key, json::value member, const Where &at) {
				switch (met.which(key)) {
				case BIT_OFFSETS:
					read_integers(member, at, port.bit_offsets);
					break;
				case BIT_TYPES:
				case CONNECTED_CELLS:
				case BIT_MISSING_REGISTRATION_LEVELS:
					check_objects(member, at);
					break;
				case END_OFFSET:
					port.end_offset = get_integer(member, at);
					break;
				case IN:
					port.in = get_bool(member, at);
					break;
				case LOCATION:
					read_location(member, at, port.location);
					break;
				case MODULE: {
					// A module's ports come one after the other, each with
					// the same module object: one whose text is that of the
					// port before is that module, read and checked then, and
					// is passed over unread.
					const char *start = member.raw_json_token().data();
					if (!module_text.empty() && size_t(text.data() + text.size() - start) >= module_text.size() &&
					    memcmp(start, module_text.data(), module_text.size()) == 0)
						break;
					read_module(member, at, module);
					const char *end = member.current_location().value();
					module_text = std::string_view(start, size_t(end - start));
					break;
				}
				case NAME:
					port.name = get_string(member, at);
					break;
				case OUT:
					port.out = get_bool(member, at);
					break;
				case START_OFFSET:
					port.start_offset = get_integer(member, at);
					break;
				case UPTO:
					port.upto = get_bool(member, at);
					break;
				default:
					throw InputError(at.text() + " is no member of a port");
				}
			});
			if (!met.all(11))
				throw InputError(where.text() + " lacks members of a port (name, in, out, start_offset, end_offset, upto, "
				                                "location, bit_offsets, bit_types, connected_cells, module)");
			check_port(port, where);
			visit(static_cast<const ReportedModule &>(module), static_cast<const ReportedPort &>(port));
		}
		if (!document.at_end())
			throw InputError("holds more after its array of ports");
	} catch (const simdjson::simdjson_error &error) {
		throw InputError(std::string("is not valid JSON: ") + error.what());
	}
}

} // namespace lint
} // namespace
