// A source range in the location syntax of the Verific front end:
//   FILE:BEGIN_LINE.BEGIN_COLUMN-END_LINE.END_COLUMN
// as found in the `src` and `src_entity` attributes.
#pragma once

#include "kernel/yosys.h"
#include "libs/json11/json11.hpp"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

namespace Helper {

// Raised when a location text holds no number, or a number past 64 bits,
// where a line or column belongs. what() tells the text and the field.
struct LocationParseError : std::runtime_error {
	using std::runtime_error::runtime_error;
};

struct VerificLocation {
	std::string file_path;
	int32_t begin_line = -1;
	int32_t begin_column = -1;
	int32_t end_line = -1;
	int32_t end_column = -1;

	// The unset location.
	VerificLocation() = default;

	// Every separator is searched for from the start of the text at hand. A
	// missing separator is not an error: the field runs to the end of that
	// text and the next field is read from the same text again, so "a.v:12"
	// gives 12 for all four numbers. A location without "-" is a point, as
	// front ends write a name's place ("a.v:12.5"): it ends where it begins.
	// Text after a number is ignored, so only the first range of
	// "a.v:1.2-3.4|b.v:5.6-7.8" is read.
	//
	// The file path runs to the first colon. A text that fails so and whose
	// first range holds more colons, as a Windows path ("D:/a.v:3.1-3.9") or
	// a folder named with one does, is read again with the path running to
	// the last colon of that range (before any "|"): the colon before its
	// begin line. If that fails as well, the first failure stands.
	explicit VerificLocation(std::string_view location)
	{
		const size_t first_colon = location.find(':');
		std::exception_ptr first_failure;
		try {
			parse(location, first_colon);
			return;
		} catch (const LocationParseError &) {
			first_failure = std::current_exception();
		}
		const size_t last_colon = location.substr(0, location.find('|')).rfind(':');
		if (last_colon != std::string_view::npos && last_colon != first_colon) {
			try {
				parse(location, last_colon);
				return;
			} catch (const LocationParseError &) {
			}
		}
		std::rethrow_exception(first_failure);
	}

	bool is_set() const { return begin_line != -1; }

	json11::Json::object to_json() const
	{
		if (!is_set())
			return {};
		return json11::Json::object{
			{"file_path", file_path},
			{"begin_line", begin_line},
			{"begin_column", begin_column},
			{"end_line", end_line},
			{"end_column", end_column},
		};
	}

	bool operator==(const VerificLocation &other) const
	{
		return file_path == other.file_path && begin_line == other.begin_line && begin_column == other.begin_column &&
		       end_line == other.end_line && end_column == other.end_column;
	}

	[[nodiscard]] Hasher hash_into(Hasher h) const
	{
		h.eat(file_path);
		h.eat(begin_line);
		h.eat(begin_column);
		h.eat(end_line);
		h.eat(end_column);
		return h;
	}

private:
	// Fills every field from `location` with the file path ending at
	// `colon`; with no colon (npos) the path is the whole text, and the
	// numbers are read from the whole text too. Nothing is set unless every
	// number reads.
	void parse(std::string_view location, size_t colon)
	{
		const std::string_view after_file_path = location.substr(colon + 1);
		const int32_t parsed_begin_line = read_number(before(after_file_path, '.'), "begin line", location);
		const std::string_view after_begin_line = after(after_file_path, '.');
		const int32_t parsed_begin_column = read_number(before(after_begin_line, '-'), "begin column", location);
		int32_t parsed_end_line = parsed_begin_line, parsed_end_column = parsed_begin_column;
		if (after_begin_line.find('-') != std::string_view::npos) {
			const std::string_view after_begin_column = after(after_begin_line, '-');
			parsed_end_line = read_number(before(after_begin_column, '.'), "end line", location);
			parsed_end_column = read_number(after(after_begin_column, '.'), "end column", location);
		}
		file_path = location.substr(0, colon);
		begin_line = parsed_begin_line;
		begin_column = parsed_begin_column;
		end_line = parsed_end_line;
		end_column = parsed_end_column;
	}

	// The text before the first `separator`, or all of it when there is none.
	static std::string_view before(std::string_view text, char separator) { return text.substr(0, text.find(separator)); }

	// The text after the first `separator`, or all of it when there is none
	// (npos + 1 wraps to position 0).
	static std::string_view after(std::string_view text, char separator) { return text.substr(text.find(separator) + 1); }

	// Reads a base-10 number as std::stol does (leading white space and one
	// sign allowed, anything after the digits ignored) within the signed
	// 64-bit range, and keeps its low 32 bits.
	static int32_t read_number(std::string_view field, const char *field_name, std::string_view location)
	{
		long value;
		try {
			value = std::stol(std::string(field), nullptr, 10);
		} catch (const std::invalid_argument &) {
			throw LocationParseError(stringf("\"%s\" has no number for its %s", location, field_name));
		} catch (const std::out_of_range &) {
			throw LocationParseError(
			  stringf("\"%s\" has a number past the 64-bit range for its %s", location, field_name));
		}
		return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
	}
};

// Parses `text`, read from what `describe_carrier()` names (such as "the src
// attribute of wire `a' in module `top'"), so that a text that does not parse
// is reported together with where it came from. The description is made only
// for such a text: reports parse a location or two per port.
template <typename DescribeCarrier>
VerificLocation parse_location(const std::string &text, DescribeCarrier &&describe_carrier)
{
	try {
		return VerificLocation(text);
	} catch (const LocationParseError &error) {
		throw LocationParseError(stringf("Cannot parse %s: %s", describe_carrier(), error.what()));
	}
}

// Runs `function`. A location text that does not parse ends the command with
// the host's error, rather than with an exception that would end the process.
template <typename Function> void with_location_errors_as_command_errors(Function &&function)
{
	try {
		function();
	} catch (const LocationParseError &error) {
		log_cmd_error("%s.\n", error.what());
	}
}

} // namespace Helper

PRIVATE_NAMESPACE_END
