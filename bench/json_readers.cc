// Benchmark only: how long two JSON libraries of Debian's take to read a
// report of qlx_unconnected_ports and take from each port what the report
// program takes (its name, direction, offsets, bits, location and module
// names): nlohmann-json, which builds the whole document as a tree, and
// simdjson's On-Demand parser, which reads fields as they are asked for.
//
//   json_readers REPORT.json [RUNS]
//
// Prints each library's best time over RUNS (default 5), the file read
// included, and simdjson's first run, which is the process's first too: the
// time a fresh process takes, with the memory that it must fault in. The sums
// over what the two read must agree.

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// What both readers take from the report, summed so that neither can skip it.
struct Tally {
	uint64_t ports = 0, numbers = 0, text = 0;

	bool operator==(const Tally &other) const
	{
		return ports == other.ports && numbers == other.numbers && text == other.text;
	}
};

Tally read_with_nlohmann(const std::string &path)
{
	std::ifstream file(path, std::ios::binary);
	std::stringstream text;
	text << file.rdbuf();
	const nlohmann::json report = nlohmann::json::parse(text.str());
	Tally tally;
	for (const auto &port : report) {
		tally.ports++;
		tally.text += port.at("name").get_ref<const std::string &>().size();
		tally.numbers += port.at("in").get<bool>() + port.at("out").get<bool>() + port.at("upto").get<bool>();
		tally.numbers += port.at("start_offset").get<int64_t>() + port.at("end_offset").get<int64_t>();
		for (const auto &bit : port.at("bit_offsets"))
			tally.numbers += bit.get<int64_t>();
		const auto &location = port.at("location");
		if (!location.empty()) {
			tally.text += location.at("file_path").get_ref<const std::string &>().size();
			tally.numbers += location.at("begin_line").get<int64_t>() + location.at("begin_column").get<int64_t>();
		}
		const auto &module = port.at("module");
		tally.text += module.at("full_name").get_ref<const std::string &>().size() +
		              module.at("name").get_ref<const std::string &>().size();
	}
	return tally;
}

Tally read_with_simdjson(const std::string &path)
{
	const simdjson::padded_string text = simdjson::padded_string::load(path);
	simdjson::ondemand::parser parser;
	simdjson::ondemand::document report = parser.iterate(text);
	Tally tally;
	for (auto port_result : report.get_array()) {
		tally.ports++;
		for (auto field_result : port_result.get_object()) {
			simdjson::ondemand::field field = field_result.value_unsafe();
			const std::string_view key = field.escaped_key();
			simdjson::ondemand::value value = field.value();
			if (key == "name") {
				tally.text += std::string_view(value.get_string()).size();
			} else if (key == "in" || key == "out" || key == "upto") {
				tally.numbers += bool(value.get_bool());
			} else if (key == "start_offset" || key == "end_offset") {
				tally.numbers += int64_t(value.get_int64());
			} else if (key == "bit_offsets") {
				for (auto bit : value.get_array())
					tally.numbers += int64_t(bit.get_int64());
			} else if (key == "location") {
				for (auto member_result : value.get_object()) {
					simdjson::ondemand::field member = member_result.value_unsafe();
					const std::string_view name = member.escaped_key();
					if (name == "file_path")
						tally.text += std::string_view(member.value().get_string()).size();
					else if (name == "begin_line" || name == "begin_column")
						tally.numbers += int64_t(member.value().get_int64());
				}
			} else if (key == "module") {
				for (auto member_result : value.get_object()) {
					simdjson::ondemand::field member = member_result.value_unsafe();
					const std::string_view name = member.escaped_key();
					if (name == "full_name" || name == "name")
						tally.text += std::string_view(member.value().get_string()).size();
				}
			}
		}
	}
	return tally;
}

// The best time of `runs` reads, and that of the first.
template <typename Read>
std::pair<double, double> best_and_first_ms(Read read, const std::string &path, int runs, Tally &tally)
{
	double best = 1e300, first = 0;
	for (int i = 0; i < runs; i++) {
		const auto start = std::chrono::steady_clock::now();
		tally = read(path);
		const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
		best = std::min(best, ms);
		if (i == 0)
			first = ms;
	}
	return {best, first};
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: json_readers REPORT.json [RUNS]\n");
		return 2;
	}
	const int runs = argc > 2 ? std::stoi(argv[2]) : 5;
	Tally nlohmann_tally, simdjson_tally;
	// simdjson first, so that its first run is the process's.
	const auto [simdjson_ms, simdjson_first_ms] = best_and_first_ms(read_with_simdjson, argv[1], runs, simdjson_tally);
	const double nlohmann_ms = best_and_first_ms(read_with_nlohmann, argv[1], runs, nlohmann_tally).first;
	if (!(nlohmann_tally == simdjson_tally)) {
		fprintf(stderr, "json_readers: the two readers read different things\n");
		return 1;
	}
	printf("nlohmann-json %.1f ms, simdjson On-Demand %.1f ms, its first run in a fresh process %.1f ms (%llu ports)\n",
	       nlohmann_ms, simdjson_ms, simdjson_first_ms, static_cast<unsigned long long>(simdjson_tally.ports));
	return 0;
}
