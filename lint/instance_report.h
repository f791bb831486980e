// The instance ports of a flattened design that qlx_unconnected_ports
// -instances wrote (unconnected_instance_ports.json): the ports of the
// instances that flatten removed whose bits are unconnected once flattened,
// and the ports on each bit's net down to where it ends.
#pragma once

#include "lint/report.h"

namespace {
namespace lint {

// A port on the way down an unconnected bit's net: its instance's path below
// the module that holds it, and its name.
struct ReportedHop {
	std::string instance, name;
	SourceRange location;
};

// The bits of a port (HDL indices) whose nets lead down through `hops`, and
// how many ports they end at, the last hop's among them. The hops are those
// of the file's table of hops (InstancePorts), which chains share.
struct ReportedChain {
	std::vector<int64_t> bits;
	std::vector<const ReportedHop *> hops;
	int64_t ends = 0;
	bool tied = false; // the bits of a top's input that an instance ties to a constant, without hops
	std::vector<int64_t> hop_places; // as the file gives them, until they are looked up
};

struct ReportedInstancePort {
	std::string module;   // the module that holds the instance once flattened
	std::string instance; // its path below that module, "u1.u2"; "" for the module's own port
	std::string type;     // the instance's module
	ReportedPort port;
	std::vector<ReportedChain> chains;
};

namespace instance_report_detail {

inline void read_hop(json::value value, const Where &where, ReportedHop &hop)
{
	static constexpr std::string_view members[] = {"instance", "location", "name"};
	enum { INSTANCE, LOCATION, NAME };
	MembersMet met(where, members);
	for_each_member(value, where, [&](std::string_view key, json::value member, const Where &at) {
		switch (met.which(key)) {
		case INSTANCE:
			hop.instance = get_string(member, at);
			break;
		case NAME:
			hop.name = get_string(member, at);
			break;
		case LOCATION:
			report_detail::read_location(member, at, hop.location);
			break;
		default:
			throw InputError(at.text() + " is no member of a hop");
		}
	});
	if (!met.all(3))
		throw InputError(where.text() + " lacks members of a hop (instance, name, location)");
}

inline void read_chain(json::value value, const Where &where, ReportedChain &chain)
{
	static constexpr std::string_view members[] = {"bit_offsets", "ends", "hops", "tied"};
	enum { BIT_OFFSETS, ENDS, HOPS, TIED };
	MembersMet met(where, members);
	for_each_member(value, where, [&](std::string_view key, json::value member, const Where &at) {
		switch (met.which(key)) {
		case BIT_OFFSETS:
			read_integers(member, at, chain.bits);
			break;
		case ENDS:
			chain.ends = get_integer(member, at);
			break;
		case HOPS:
			read_integers(member, at, chain.hop_places);
			break;
		case TIED:
			if (!get_bool(member, at))
				throw InputError(at.text() + " is false, where only a tied chain has it (true)");
			chain.tied = true;
			break;
		default:
			throw InputError(at.text() + " is no member of a chain");
		}
	});
	if (!met.all(3))
		throw InputError(where.text() + " lacks members of a chain (bit_offsets, ends, hops)");
	// (a chain ends at its last hop, and one without hops nowhere)
	if (!chain.hop_places.empty() && chain.ends < 1)
		throw InputError(where.text() + " has hops, yet its \"ends\" is " + std::to_string(chain.ends));
	if (chain.hop_places.empty() && chain.ends != 0)
		throw InputError(where.text() + " has no hops, yet its \"ends\" is " + std::to_string(chain.ends));
	if (chain.tied && !chain.hop_places.empty())
		throw InputError(where.text() + " is tied, yet has hops");
}

} // namespace instance_report_detail

// The instance ports of a file, in its order, and the hops that their
// chains lead through, each once.
struct InstancePorts {
	std::vector<ReportedInstancePort> ports;
	std::vector<ReportedHop> hops;
};

// Reads the instance ports at `path`. Anything that is not such a file is
// an InputError that says what and where.
inline InstancePorts read_instance_ports(const std::string &path)
{
	using namespace instance_report_detail;
	static constexpr std::string_view instance_port_members[] = {
	        "bit_offsets", "chains", "end_offset", "in",           "instance", "location",
	        "module",      "name",   "out",        "start_offset", "type",     "upto"};
	enum { BIT_OFFSETS, CHAINS, END_OFFSET, IN, INSTANCE, LOCATION, MODULE, NAME, OUT, START_OFFSET, TYPE, UPTO };
	static constexpr std::string_view file_members[] = {"hops", "ports"};
	enum { HOPS, PORTS };
	const JsonText text = load_json_file(path);
	InstancePorts file;
	std::vector<ReportedInstancePort> &records = file.ports;
	auto read_port = [&](json::value value, const Where &where) {
		ReportedInstancePort &record = records.emplace_back();
		ReportedPort &port = record.port;
		MembersMet met(where, instance_port_members);
		for_each_member(value, where, [&](std::string_view key, json::value member, const Where &at) {
			switch (met.which(key)) {
			case MODULE:
				record.module = get_string(member, at);
				break;
			case INSTANCE:
				record.instance = get_string(member, at);
				break;
			case TYPE:
				record.type = get_string(member, at);
				break;
			case NAME:
				port.name = get_string(member, at);
				break;
			case IN:
				port.in = get_bool(member, at);
				break;
			case OUT:
				port.out = get_bool(member, at);
				break;
			case START_OFFSET:
				port.start_offset = get_integer(member, at);
				break;
			case END_OFFSET:
				port.end_offset = get_integer(member, at);
				break;
			case UPTO:
				port.upto = get_bool(member, at);
				break;
			case LOCATION:
				report_detail::read_location(member, at, port.location);
				break;
			case BIT_OFFSETS:
				read_integers(member, at, port.bit_offsets);
				break;
			case CHAINS: {
				int chain_index = 0;
				for (auto chain : get_array(member, at)) {
					record.chains.emplace_back();
					read_chain(chain.value(), Where{&at, "chain", ++chain_index}, record.chains.back());
				}
				break;
			}
			default:
				throw InputError(at.text() + " is no member of an instance port");
			}
		});
		if (!met.all(12))
			throw InputError(where.text() + " lacks members of an instance port (module, instance, type, name, in, "
			                                "out, start_offset, end_offset, upto, location, bit_offsets, chains)");
		report_detail::check_port(port, where);
		for (const ReportedChain &chain : record.chains)
			report_detail::check_bits_of_port(port, chain.bits, where);
	};
	try {
		json::parser parser;
		json::document document = parser.iterate(text);
		json::object top;
		if (auto error = document.get_object().get(top))
			throw InputError(not_a("a JSON object of instance ports and hops", error));
		const Where file_where{nullptr, "the file", -1};
		MembersMet met(file_where, file_members);
		for_each_member(top, file_where, [&](std::string_view key, json::value member, const Where &at) {
			int index = 0;
			switch (met.which(key)) {
			case PORTS:
				for (auto element : get_array(member, at))
					read_port(element.value(), Where{nullptr, "instance port", ++index});
				break;
			case HOPS:
				for (auto element : get_array(member, at))
					read_hop(element.value(), Where{nullptr, "hop", ++index}, file.hops.emplace_back());
				break;
			default:
				throw InputError("\"" + std::string(key) + "\" is no member of a file of instance ports");
			}
		});
		if (!met.all(2))
			throw InputError("lacks \"ports\" or \"hops\", which a file of instance ports holds");
		if (!document.at_end())
			throw InputError("holds more after its object of instance ports");
	} catch (const simdjson::simdjson_error &error) {
		throw InputError(std::string("is not valid JSON: ") + error.what());
	}
	// The chains' hops, by their places in the table.
	int index = 0;
	for (ReportedInstancePort &record : records) {
		index++;
		for (ReportedChain &chain : record.chains) {
			for (int64_t place : chain.hop_places) {
				if (place < 0 || size_t(place) >= file.hops.size())
					throw InputError("instance port " + std::to_string(index) + " has a chain through hop " +
					                 std::to_string(place) + ", which \"hops\" does not hold");
				chain.hops.push_back(&file.hops[size_t(place)]);
			}
			chain.hop_places.clear();
		}
	}
	return file;
}

} // namespace lint
} // namespace
