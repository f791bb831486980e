// Reading the program's JSON inputs with simdjson's On-Demand parser, which
// reads a value only as far as it is asked for: the reports of
// qlx_unconnected_ports, and Yosys's own JSON netlists.
#pragma once

#include "utils/file_utils.h"

#include <simdjson.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {
namespace lint {

// What is wrong with an input, told to the user as it stands, after the
// file's name.
struct InputError : std::runtime_error {
	using std::runtime_error::runtime_error;
};

namespace json = simdjson::ondemand;

// The text of a JSON input, with the room after it that simdjson reads
// into. A regular file is mapped, not copied (simdjson's
// padded_memory_map): its pages come from the page cache as the parser
// reads them. That saves copying the file into memory of its own and
// faulting that memory in, page by page, a large part of the time on a large
// report. The file must not be rewritten in place while it is read. The
// plug-in replaces its reports by renaming a new file over them, which
// leaves the mapped one as it was. Anything else is read into a buffer.
class JsonText {
public:
	explicit JsonText(simdjson::padded_string text) : copy(std::move(text)) {}
	explicit JsonText(std::unique_ptr<simdjson::padded_memory_map> mapped) : mapped(std::move(mapped)) {}

	simdjson::padded_string_view view() const { return mapped ? mapped->view() : simdjson::padded_string_view(copy); }
	operator simdjson::padded_string_view() const { return view(); }
	const char *data() const { return view().data(); }
	size_t size() const { return view().size(); }

private:
	std::unique_ptr<simdjson::padded_memory_map> mapped;
	simdjson::padded_string copy;
};

// The file at `path` as simdjson reads it. A file that cannot be read, or
// holds nothing, is an InputError. A pipe, a FIFO or /dev/stdin is read to
// its end, of at most 4 GiB (a report that large is a file); a device or a
// terminal is not read.
inline JsonText load_json_file(const std::string &path)
{
	const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		throw InputError(std::string("cannot be read: ") + strerror(errno));
	struct stat entry;
	if (fstat(fd, &entry) != 0) {
		const int error = errno;
		close(fd);
		throw InputError(std::string("cannot be read: ") + strerror(error));
	}
	// A regular file is mapped through its descriptor, so that the file
	// mapped is the one checked here, whatever becomes of its path. One
	// that cannot be mapped is read as a pipe is.
	if (S_ISREG(entry.st_mode) && entry.st_size > 0) {
		auto mapped = std::make_unique<simdjson::padded_memory_map>(("/proc/self/fd/" + std::to_string(fd)).c_str());
		if (mapped->is_valid()) {
			close(fd);
			return JsonText(std::move(mapped));
		}
	}
	constexpr size_t max_read_size = size_t(4) << 30;
	std::string reason = kind_reason(entry, true);
	std::string text;
	if (reason.empty())
		reason = read_to_end(fd, text, max_read_size);
	close(fd);
	if (!reason.empty())
		throw InputError("cannot be read: " + reason);
	if (text.size() > max_read_size)
		throw InputError(S_ISREG(entry.st_mode) ? "holds more than 4 GiB and cannot be mapped"
		                                        : "holds more than 4 GiB through a pipe: give it as a file");
	if (text.empty())
		throw InputError("is empty");
	return JsonText(simdjson::padded_string(text));
}

// Where in a document a value sits, for messages: port 3, "location",
// "begin_line". Made for every value read, so it holds only views and says
// its text only for a message.
struct Where {
	const Where *parent = nullptr;
	std::string_view key; // a member's key, or what the value is ("port")
	int64_t index = -1;   // an element's number, counting from 1

	Where member(std::string_view member_key) const { return {this, member_key, -1}; }

	std::string text() const
	{
		std::string own = index >= 0 ? std::string(key) + " " + std::to_string(index) : "\"" + std::string(key) + "\"";
		return parent == nullptr ? own : parent->text() + ", " + own;
	}
};

// The value's JSON type, in words, for messages.
inline const char *type_name(json::value &value)
{
	auto type = value.type();
	if (type.error())
		return "not valid JSON";
	switch (type.value_unsafe()) {
	case json::json_type::array:
		return "an array";
	case json::json_type::object:
		return "an object";
	case json::json_type::number:
		return "a number";
	case json::json_type::string:
		return "a string";
	case json::json_type::boolean:
		return "a boolean";
	case json::json_type::null:
		return "null";
	default:
		return "not valid JSON";
	}
}

// The field of an object's iteration, or the parser's error as an exception.
inline json::field field_of(simdjson::simdjson_result<json::field> result)
{
	json::field field;
	if (auto error = std::move(result).get(field))
		throw simdjson::simdjson_error(error);
	return field;
}

[[noreturn]] inline void wrong_type(json::value &value, const Where &where, const char *wanted)
{
	throw InputError(where.text() + " is " + type_name(value) + ", not " + wanted);
}

inline std::string_view get_string(json::value value, const Where &where)
{
	std::string_view text;
	if (value.get_string().get(text))
		wrong_type(value, where, "a string");
	return text;
}

inline bool get_bool(json::value value, const Where &where)
{
	bool flag;
	if (value.get_bool().get(flag))
		wrong_type(value, where, "a boolean");
	return flag;
}

inline int64_t get_integer(json::value value, const Where &where)
{
	int64_t number;
	if (value.get_int64().get(number))
		wrong_type(value, where, "an integer");
	return number;
}

inline json::object get_object(json::value value, const Where &where)
{
	json::object object;
	if (value.get_object().get(object))
		wrong_type(value, where, "an object");
	return object;
}

inline json::array get_array(json::value value, const Where &where)
{
	json::array array;
	if (value.get_array().get(array))
		wrong_type(value, where, "an array");
	return array;
}

// Appends the integers of the array `value` to `numbers`.
inline void read_integers(json::value value, const Where &where, std::vector<int64_t> &numbers)
{
	for (auto element : get_array(value, where))
		numbers.push_back(get_integer(element.value(), where));
}

// Calls `visit(key, value, where)` for each member of `object`, with its
// key as the text holds it (the keys that the program knows have nothing
// to escape). The visitor refuses keys twice (MembersMet).
template <typename Visit> void for_each_member(json::object object, const Where &where, Visit &&visit)
{
	for (auto field_result : object) {
		json::field field = field_of(field_result);
		const std::string_view key = field.escaped_key();
		visit(key, field.value(), where.member(key));
	}
}

// The same for the object `value`, which must be one.
template <typename Visit> void for_each_member(json::value value, const Where &where, Visit &&visit)
{
	for_each_member(get_object(value, where), where, visit);
}

// Checks that `value` is valid JSON, whatever it holds: for the values that
// the program does not use, which the parser would otherwise pass over
// unread.
inline void check_json(json::value value, const Where &where)
{
	json::json_type type;
	if (value.type().get(type) != simdjson::SUCCESS)
		throw InputError(where.text() + " is not valid JSON");
	bool valid = true;
	switch (type) {
	case json::json_type::object:
		for (auto field_result : get_object(value, where)) {
			json::field field = field_of(field_result);
			check_json(field.value(), where.member(field.escaped_key()));
		}
		break;
	case json::json_type::array:
		for (auto element : get_array(value, where))
			check_json(element.value(), where);
		break;
	case json::json_type::string: {
		std::string_view text;
		valid = value.get_string().get(text) == simdjson::SUCCESS;
		break;
	}
	case json::json_type::number: {
		json::number number;
		valid = value.get_number().get(number) == simdjson::SUCCESS;
		break;
	}
	case json::json_type::boolean: {
		bool truth;
		valid = value.get_bool().get(truth) == simdjson::SUCCESS;
		break;
	}
	case json::json_type::null:
		valid = value.is_null();
		break;
	default:
		valid = false;
	}
	if (!valid)
		throw InputError(where.text() + " is not valid JSON");
}

// The members of an object (at `where`) that were met, one bit each, by
// their place in `names`: the members that such an object has, in the order
// in which the plug-in writes them.
struct MembersMet {
	const Where &where;
	const std::string_view *names;
	unsigned count;
	unsigned bits = 0;
	unsigned next = 0; // the place looked at first: the one after the last member's

	template <size_t N>
	MembersMet(const Where &where, const std::string_view (&names)[N]) : where(where), names(names), count(N)
	{
		static_assert(N <= 32);
	}

	// The place of `key` in `names`, noted as met, or -1 where it is no
	// member. A key that the object holds twice is an InputError: which of
	// the two would count is anybody's guess.
	int which(std::string_view key)
	{
		unsigned place = next;
		if (place >= count || names[place] != key) {
			place = 0;
			while (place < count && names[place] != key)
				place++;
			if (place == count)
				return -1;
		}
		if (bits & (1u << place))
			throw InputError(where.member(key).text() + " is there twice");
		bits |= 1u << place;
		next = place + 1;
		return int(place);
	}

	// Whether the members of the first `count` places were all met.
	bool all(unsigned first) const { return (bits & ((1u << first) - 1)) == (1u << first) - 1; }
};

// What a document that is not of the `wanted` kind ("a JSON array of ports")
// gets said of it, by the parser's error.
inline std::string not_a(const char *wanted, simdjson::error_code error)
{
	return error == simdjson::INCORRECT_TYPE ? std::string("is not ") + wanted
	                                         : std::string("is not valid JSON: ") + simdjson::error_message(error);
}

} // namespace lint
} // namespace
