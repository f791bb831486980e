// qlx_fuzz_locations (tests only): feeds random location texts to
// Helper::VerificLocation and compares every field, and every failure, with a
// reference model of the parse written here on its own: a character-by-
// character scan, with the base-10 reading of std::stol spelled out.

#include "kernel/yosys.h"

#include "helpers/verific_location.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// What the reference model makes of a text.
struct ReferenceParse {
	bool parsed = false;
	std::string file_path;
	int32_t numbers[4] = {0, 0, 0, 0};
	// When not parsed: the field that failed, and whether its number ran past
	// the signed 64-bit range (or held no number).
	const char *failed_field = nullptr;
	bool out_of_range = false;
};

// Splits `text` at its first `separator`: the part before it and the part
// after it; with no separator, the whole text both times. Returns whether
// it found one.
static bool split_at_first(const std::string &text, char separator, std::string &before, std::string &after)
{
	for (size_t i = 0; i < text.size(); i++)
		if (text[i] == separator) {
			before.assign(text, 0, i);
			after.assign(text, i + 1, std::string::npos);
			return true;
		}
	before = text;
	after = text;
	return false;
}

enum class NumberError { None, NoNumber, OutOfRange };

// std::stol(field, nullptr, 10) in the C locale: white space, one sign,
// digits; what follows is ignored.
static NumberError read_decimal(const std::string &field, int64_t &value)
{
	size_t i = 0;
	while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r')))
		i++;
	bool negative = false;
	if (i < field.size() && (field[i] == '+' || field[i] == '-'))
		negative = field[i++] == '-';
	if (i == field.size() || field[i] < '0' || field[i] > '9')
		return NumberError::NoNumber;
	// The magnitude, saturated just past the largest that fits.
	const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
	uint64_t magnitude = 0;
	bool too_big = false;
	for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; i++) {
		const uint64_t digit = field[i] - '0';
		if (too_big || magnitude > (limit - digit) / 10)
			too_big = true;
		else
			magnitude = magnitude * 10 + digit;
	}
	if (too_big)
		return NumberError::OutOfRange;
	value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
	return NumberError::None;
}

// The four numbers of `rest`, the text after the file path's colon.
static ReferenceParse reference_numbers(const std::string &file_path, std::string rest)
{
	ReferenceParse result;
	result.file_path = file_path;
	const char separators[4] = {'.', '-', '.', 0};
	const char *field_names[4] = {"begin line", "begin column", "end line", "end column"};
	for (int f = 0; f < 4; f++) {
		std::string field, after;
		bool separated = true;
		if (separators[f] != 0)
			separated = split_at_first(rest, separators[f], field, after);
		else
			field = rest;
		int64_t value = 0;
		const NumberError error = read_decimal(field, value);
		if (error != NumberError::None) {
			result.failed_field = field_names[f];
			result.out_of_range = error == NumberError::OutOfRange;
			return result;
		}
		result.numbers[f] = int32_t(uint32_t(uint64_t(value)));
		// No "-" after the begin column: a point, which ends where it begins.
		if (f == 1 && !separated) {
			result.numbers[2] = result.numbers[0];
			result.numbers[3] = result.numbers[1];
			break;
		}
		rest = after;
	}
	result.parsed = true;
	return result;
}

// The path runs to the first colon. Where that fails, and the first range
// (the text up to the first "|") holds another colon after the first, the
// path runs to the last of them instead; where that fails too, the first
// failure stands.
static ReferenceParse reference_parse(const std::string &location, bool &from_last_colon)
{
	from_last_colon = false;
	std::string file_path, rest;
	split_at_first(location, ':', file_path, rest);
	const ReferenceParse first = reference_numbers(file_path, rest);
	if (first.parsed)
		return first;

	size_t range_end = 0;
	while (range_end < location.size() && location[range_end] != '|')
		range_end++;
	size_t colons = 0, last_colon = 0;
	for (size_t i = 0; i < range_end; i++)
		if (location[i] == ':') {
			colons++;
			last_colon = i;
		}
	if (colons < 2)
		return first;
	const ReferenceParse second = reference_numbers(location.substr(0, last_colon), location.substr(last_colon + 1));
	if (!second.parsed)
		return first;
	from_last_colon = true;
	return second;
}

// Random texts made of the pieces that matter to the parse: digit runs of
// every length (past 32 and 64 bits too), the separators, blanks, signs,
// letters, vertical bars, and whole or partial ranges; empty fields come from
// separators next to each other.
struct LocationTextGenerator {
	std::mt19937_64 rng;

	explicit LocationTextGenerator(uint64_t seed) : rng(seed) {}

	uint64_t below(uint64_t n) { return rng() % n; }

	std::string digits(int count)
	{
		std::string text;
		for (int i = 0; i < count; i++)
			text += char('0' + below(10));
		return text;
	}

	std::string number()
	{
		static const char *const edges[] = {
		  "0",           "-1",          "2147483647",          "2147483648",          "-2147483648",
		  "-2147483649", "4294967295",  "4294967296",          "4294967298",          "9223372036854775807",
		  "9223372036854775808",        "-9223372036854775808", "-9223372036854775809", "18446744073709551616",
		  "00000000000000000000000012", "99999999999999999999",
		};
		switch (below(4)) {
		case 0:
			return edges[below(sizeof edges / sizeof *edges)];
		case 1:
			return digits(1 + below(25));
		default:
			return digits(1 + below(4));
		}
	}

	std::string piece()
	{
		static const char *const others[] = {":", ".", "-", "+", " ", "\t", "\n", "|", "a", "v", "x", "e",
		                                     "/", "\\", "D:", "0x", "",  "--", "..", "::", "+-", " -",
		                                     "D:/", "c:\\", "a:b/", "|D:/b.v:", "x.v:"};
		switch (below(8)) {
		case 0:
		case 1:
			return number();
		case 2:
			return number() + "." + number() + "-" + number() + "." + number();
		default:
			return others[below(sizeof others / sizeof *others)];
		}
	}

	std::string text()
	{
		std::string result;
		static const char *const paths[] = {"a.v:", "dir/b c.sv:", "D:/work/a.v:", "C:\\work\\a.v:", "/x:y/a.v:"};
		if (below(3) == 0)
			result = paths[below(sizeof paths / sizeof *paths)];
		for (int pieces = below(12); pieces > 0; pieces--)
			result += piece();
		return result;
	}
};

static std::string describe(const std::string &text)
{
	std::string shown;
	for (unsigned char c : text)
		shown += (c < 0x20 || c == '"' || c == '\\') ? stringf("\\x%02x", c) : std::string(1, char(c));
	return "\"" + shown + "\"";
}

struct FuzzLocationsPass : public Pass {
	FuzzLocationsPass() : Pass("qlx_fuzz_locations", "compare the location parser with a reference model (tests only)")
	{
	}

	void help() override
	{
		log("\n");
		log("    qlx_fuzz_locations [-seed <n>] [-count <n>] [-seconds <n>]\n");
		log("\n");
		log("Parses <count> random location texts (default 100000) from the generator\n");
		log("seeded with <seed> (default 1), or as many as fit in <seconds>, with the\n");
		log("reports' location parser and with a reference model, and fails on the first\n");
		log("text where the fields or the failures differ.\n");
		log("\n");
	}

	void execute(std::vector<std::string> args, RTLIL::Design *) override
	{
		uint64_t seed = 1;
		long long count = 100000;
		double seconds = 0;
		size_t argidx;
		for (argidx = 1; argidx < args.size(); argidx++) {
			if (args[argidx] == "-seed" && argidx + 1 < args.size()) {
				seed = std::stoull(args[++argidx]);
				continue;
			}
			if (args[argidx] == "-count" && argidx + 1 < args.size()) {
				count = std::stoll(args[++argidx]);
				continue;
			}
			if (args[argidx] == "-seconds" && argidx + 1 < args.size()) {
				seconds = std::stod(args[++argidx]);
				continue;
			}
			break;
		}
		if (argidx != args.size())
			cmd_error(args, argidx, "Unknown option.");

		LocationTextGenerator generator(seed);
		const auto start = std::chrono::steady_clock::now();
		long long texts = 0, parsed = 0, parsed_from_last_colon = 0, no_number = 0, out_of_range = 0;
		for (; seconds > 0 || texts < count; texts++) {
			if (seconds > 0 && texts % 4096 == 0 &&
			    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
				break;
			const std::string text = generator.text();
			bool from_last_colon;
			const ReferenceParse expected = reference_parse(text, from_last_colon);
			std::optional<Helper::VerificLocation> location;
			std::string error;
			try {
				location.emplace(text);
			} catch (const Helper::LocationParseError &e) {
				error = e.what();
			}

			if (expected.parsed) {
				parsed++;
				parsed_from_last_colon += from_last_colon;
				if (!location || location->file_path != expected.file_path ||
				    location->begin_line != expected.numbers[0] || location->begin_column != expected.numbers[1] ||
				    location->end_line != expected.numbers[2] || location->end_column != expected.numbers[3])
					log_error("Text %d (seed %llu) %s: expected %s %d %d %d %d, got %s.\n", int(texts),
					          (unsigned long long)seed, describe(text), describe(expected.file_path),
					          expected.numbers[0], expected.numbers[1], expected.numbers[2], expected.numbers[3],
					          location ? stringf("%s %d %d %d %d", describe(location->file_path),
					                             location->begin_line, location->begin_column,
					                             location->end_line, location->end_column)
					                   : "the error " + error);
			} else {
				(expected.out_of_range ? out_of_range : no_number)++;
				const std::string expected_error =
				  expected.out_of_range ? stringf("\"%s\" has a number past the 64-bit range for its %s", text, expected.failed_field)
				                        : stringf("\"%s\" has no number for its %s", text, expected.failed_field);
				if (location || error != expected_error)
					log_error("Text %d (seed %llu) %s: expected the error %s, got %s.\n", int(texts),
					          (unsigned long long)seed, describe(text), expected_error,
					          location ? "a location" : "the error " + error);
			}
		}
		log("The location parser agrees with the reference model on %lld texts: %lld parsed (%lld with the path "
		    "to the last colon), %lld without a number, %lld out of range.\n",
		    texts, parsed, parsed_from_last_colon, no_number, out_of_range);
	}
} FuzzLocationsPass;

PRIVATE_NAMESPACE_END
