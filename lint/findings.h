// Findings: what the program says of each reported port, one finding per port
// and kind, with the rule it breaks and a key that names it without a line
// number.
#pragma once

#include "lint/design.h"
#include "lint/instance_report.h"
#include "lint/report.h"
#include "lint/rules.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace {
namespace lint {

// The rule of an unconnected port: the one of its direction, in its view.
// Every port has a direction (check_port).
inline Rule rule_of_port(const ReportedPort &port, bool flattened)
{
	for (const RuleFacts &facts : rule_table)
		if (facts.input == port.in && facts.output == port.out && facts.flattened == flattened)
			return facts.rule;
	return rule_table[0].rule;
}

// A port's unconnected bits, as HDL indices, most significant first (the
// highest index first for a port declared [high:low], the lowest first for
// one declared [low:high]); `whole` when every bit is.
struct PortBits {
	int64_t start_offset = 0, end_offset = 0;
	bool upto = false;
	bool whole = false;
	std::vector<int64_t> bits;

	static PortBits of(const ReportedPort &port)
	{
		PortBits result{port.start_offset, port.end_offset, port.upto, port.bit_offsets.empty(), port.bit_offsets};
		result.normalise();
		return result;
	}

	int64_t width() const { return end_offset - start_offset + 1; }

	// The bits of this port that `other` (the same port) does not have.
	PortBits without(const PortBits &other) const
	{
		PortBits result = *this;
		if (other.whole) {
			result.whole = false;
			result.bits.clear();
			return result;
		}
		std::vector<int64_t> mine = bits;
		if (whole)
			for (int64_t i = start_offset; i <= end_offset; i++)
				mine.push_back(i);
		std::vector<int64_t> theirs = other.bits;
		std::sort(mine.begin(), mine.end());
		std::sort(theirs.begin(), theirs.end());
		result.whole = false;
		result.bits.clear();
		std::set_difference(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(result.bits));
		result.normalise();
		return result;
	}

	bool empty() const { return !whole && bits.empty(); }

	// The indices in the port's own order, as a list of ranges: "[3:2,0]",
	// or "all" for the whole port.
	std::string ranges() const
	{
		if (whole)
			return "all";
		std::string text = "[";
		for (size_t i = 0; i < bits.size();) {
			size_t j = i;
			while (j + 1 < bits.size() && bits[j + 1] == bits[j] + (upto ? 1 : -1))
				j++;
			if (i != 0)
				text += ",";
			text += std::to_string(bits[i]);
			if (j != i)
				text += ":" + std::to_string(bits[j]);
			i = j + 1;
		}
		return text + "]";
	}

	// The bits after a port's name: "[3:2,0]"; for the whole port, its
	// declared range, or nothing for a one-bit port.
	std::string after_name() const
	{
		if (!whole)
			return ranges();
		if (width() == 1)
			return "";
		return upto ? "[" + std::to_string(start_offset) + ":" + std::to_string(end_offset) + "]"
		            : "[" + std::to_string(end_offset) + ":" + std::to_string(start_offset) + "]";
	}

private:
	void normalise()
	{
		std::sort(bits.begin(), bits.end());
		bits.erase(std::unique(bits.begin(), bits.end()), bits.end());
		if (!whole && int64_t(bits.size()) == width()) {
			whole = true;
			bits.clear();
		}
		if (!upto)
			std::reverse(bits.begin(), bits.end());
		if (whole)
			bits.clear();
	}
};

inline bool is_control(char c) { return (unsigned char)c < 0x20 || c == 0x7f; }

// A control character as the program writes it, in messages and baselines
// alike: \xHH, so that no name can break a line or reach a terminal raw.
inline void append_control(char c, std::string &text)
{
	static const char digits[] = "0123456789abcdef";
	text += "\\x";
	text += digits[(unsigned char)c >> 4];
	text += digits[(unsigned char)c & 15];
}

// Appends a name for a message: as it stands, but for its control
// characters (\xHH).
inline void append_printable(std::string_view name, std::string &text)
{
	size_t start = 0;
	for (size_t i = 0; i < name.size(); i++)
		if (is_control(name[i])) {
			text.append(name, start, i - start);
			append_control(name[i], text);
			start = i + 1;
		}
	text.append(name, start);
}

// Appends a name as a baseline writes it: as it stands, or in double quotes
// (with \" and \\, and \xHH for a control character) where it holds a
// blank, a quote, a backslash, a "#" or a control character, or is empty.
inline void append_quoted_if_needed(const std::string &name, std::string &text)
{
	bool plain = !name.empty();
	for (char c : name)
		plain = plain && c != ' ' && c != '"' && c != '\\' && c != '#' && !is_control(c);
	if (plain) {
		text += name;
		return;
	}
	text += '"';
	for (char c : name) {
		if (is_control(c)) {
			append_control(c, text);
			continue;
		}
		if (c == '"' || c == '\\')
			text += '\\';
		text += c;
	}
	text += '"';
}

// What names a finding, whatever line it stands on: its rule, module, port
// and bits, as a baseline line holds them ("unread-input sub a [3:2]").
inline void append_finding_key(Rule rule, const std::string &module, const std::string &port, std::string_view bits,
                               std::string &key)
{
	key += rule_id(rule);
	key += ' ';
	append_quoted_if_needed(module, key);
	key += ' ';
	append_quoted_if_needed(port, key);
	key += ' ';
	key += bits;
}

inline std::string finding_key(Rule rule, const std::string &module, const std::string &port, std::string_view bits)
{
	std::string key;
	append_finding_key(rule, module, port, bits, key);
	return key;
}

// A port on the way down the net of a finding of a flattened kind: its name
// and its instance's path below the finding's instance (or module), "" for
// a port of that instance itself.
struct ChainHop {
	std::string port, instance;
	const SourceRange *location;
};

// The ports on such a net down to where it ends (its last hop), and the
// number of ports it ends at: more than one where it fans out to several
// that are unconnected themselves, each of which the finding stands for.
// Or, `tied`, without hops: an instance ties the top's input to a constant.
struct Chain {
	std::vector<ChainHop> hops;
	int64_t ends;
	bool tied = false;
};

// The module as a finding's key names it: by the name that a designer
// knows it by (designer_name), "fifo (DEPTH=8)", where that tells it apart,
// else by its identifier (so a set that Yosys names by a hash,
// $paramod$HASH\\fifo, where its parameters are not known, which its base
// name alone would not tell apart).
inline const std::string &key_name(const std::string &identifier, const DesignerName &designer)
{
	return designer.tells_apart ? designer.name : identifier;
}

// A finding, made as its port is read: it refers to that port and its
// module, and to names that `find` keeps.
struct Finding {
	Rule rule;
	const ReportedModule *module;
	const ReportedPort *port;
	const DesignerName *module_name; // how a designer calls the module (see designer_name)
	const std::string *key_module;  // the module as the key names it (key_name)
	PortBits bits;
	const std::vector<std::string> *instances; // the instances it holds for; empty where not known
	// For a flattened kind, the ports on the net of its first bit (in the
	// message's order) from the level below it down to where the net ends;
	// null where not known, or where no port lies below.
	const Chain *chain;
	mutable std::string made_key = {}; // key(), once made

	// The path that the chain's instances lie below: the first instance's,
	// else the module's own name (a top's).
	const std::string &chain_base() const { return instances->empty() ? module->full_name : instances->front(); }

	// finding_key: by a module's name where key_name names it so. Made
	// where the run first needs it (to catch a repeat, for SARIF, for a
	// baseline), and kept for the others.
	const std::string &key() const
	{
		if (made_key.empty())
			made_key = finding_key(rule, *key_module, port->name, bits.ranges());
		return made_key;
	}

	bool input() const { return port->in; }
	bool output() const { return port->out; }
	const SourceRange &location() const { return port->location; }
};

// The findings of the reports, port by port as the reports are read: every
// port of `reports` (designs with their hierarchy kept, or of any flow) with
// the plain rules; then every port of `flattened` (the same design
// flattened) with the bits that the other reports lack for that port, with
// the flattened rules; then the instance ports of `instance_reports` (of the
// flattened design, qlx_unconnected_ports -instances) with the bits that
// their module's own findings lack, one finding for the instances with the
// same bits. Each finding once. Instances come from `design`.
// `handle(finding)` gets each finding, in that order. A report that cannot
// be read is an InputError; `reading` then names it.
template <typename Handle>
void find(const std::vector<std::string> &reports, const std::vector<std::string> &flattened,
          const std::vector<std::string> &instance_reports, const Design &design, Handle &&handle, std::string *reading)
{
	// Whether the netlists hold `module`, where they name any module: the
	// reports of another design do not match them.
	auto known = [&](const std::string &module) {
		return design.ports_of_module.empty() || design.ports_of_module.count(module) != 0;
	};
	std::vector<ReportedInstancePort> instance_ports;
	std::deque<InstancePorts> instance_files; // which hold the chains' hops
	for (const std::string &path : instance_reports) {
		InstancePorts &file = instance_files.emplace_back(read_instance_ports(*reading = path));
		std::vector<ReportedInstancePort> read = std::move(file.ports);
		for (const ReportedInstancePort &record : read)
			for (const std::string *module : {&record.module, &record.type})
				if (!known(*module))
					throw InputError("names module '" + *module +
					                 "', which the netlists do not hold: it is of another design");
		std::move(read.begin(), read.end(), std::back_inserter(instance_ports));
	}
	// The chains of the flattened modules' own ports, by module and port.
	std::unordered_map<std::string, const ReportedInstancePort *> own_ports;
	for (const ReportedInstancePort &record : instance_ports)
		if (record.instance.empty())
			own_ports.emplace(record.module + '\0' + record.port.name, &record);

	// The bits found with the hierarchy kept, by module and port, where
	// the flattened kinds need them.
	const bool flattened_kinds = !flattened.empty() || !instance_ports.empty();
	std::unordered_map<std::string, PortBits> kept_hierarchy;
	// The instances of the modules that a designer knows by each name: a
	// parameter set that equals the defaults is the plain module, one
	// module with the instances of both.
	std::unordered_map<std::string, std::vector<std::string>> instances_of_name;
	bool one_name_for_two = false;
	for (const auto &[module, instances] : design.instances_of_module) {
		auto hdlname = design.hdlname_of_module.find(module);
		std::vector<std::string> &of_name = instances_of_name[design.designer_name(
		        module, hdlname == design.hdlname_of_module.end() ? "" : hdlname->second).name];
		if (!of_name.empty()) {
			// The instances of both, in the order of their paths.
			one_name_for_two = true;
			of_name.insert(of_name.end(), instances.begin(), instances.end());
			std::sort(of_name.begin(), of_name.end());
		} else {
			of_name = instances;
		}
	}
	// A finding can repeat only one of an earlier report, or one of a
	// module by the same name.
	const bool may_repeat = reports.size() + flattened.size() + instance_reports.size() > 1 || one_name_for_two;
	std::unordered_set<std::string> seen;
	// What is known of the module of the port before: a module's ports come
	// one after the other. The names of parameter sets, which take work.
	std::unordered_map<std::string, DesignerName> designer_names;
	std::unordered_map<std::string, std::string> hdlnames; // of the modules met, where the HDL gave one
	std::string last_module;
	const ReportedModule *last_module_read = nullptr; // and where it is
	const DesignerName *module_name = nullptr;
	const std::vector<std::string> *module_instances = nullptr;
	static const std::vector<std::string> no_instances;
	std::deque<Chain> chains; // those of the findings made
	static const std::string no_hdlname;
	// How a designer calls a module (worked out once a module).
	auto designer_name_of = [&](const std::string &full_name, const std::string &hdlname) -> const DesignerName & {
		auto name = designer_names.find(full_name);
		if (name == designer_names.end())
			name = designer_names.emplace(full_name, design.designer_name(full_name, hdlname)).first;
		return name->second;
	};

	auto add = [&](const ReportedModule &module, const ReportedPort &port, Rule rule, PortBits bits,
	               const std::vector<std::string> *instances, const Chain *chain) {
		if (module_name == nullptr || &module != last_module_read || module.full_name != last_module) {
			last_module_read = &module;
			last_module = module.full_name;
			module_name = &designer_name_of(module.full_name, module.hdlname);
			auto found = instances_of_name.empty() ? instances_of_name.end() : instances_of_name.find(module_name->name);
			module_instances = found == instances_of_name.end() ? &no_instances : &found->second;
		}
		Finding finding{rule,
		                &module,
		                &port,
		                module_name,
		                &key_name(module.full_name, *module_name),
		                std::move(bits),
		                instances ? instances : module_instances,
		                chain};
		if (may_repeat && !seen.insert(finding.key()).second)
			return;
		handle(std::move(finding));
	};
	// The paths of a flattened module: those of its instances where it has
	// any (a module that flatten kept), else its own name.
	auto paths_of = [&](const std::string &module) {
		auto found = design.instances_of_module.find(module);
		return found == design.instances_of_module.end() || found->second.empty() ? std::vector<std::string>{module}
		                                                                          : found->second;
	};
	// The chain of the first bit of `bits` of `record`; null where it has
	// none.
	auto chain_of = [&](const ReportedInstancePort &record, const PortBits &bits) -> const Chain * {
		const int64_t first = bits.whole ? (bits.upto ? bits.start_offset : bits.end_offset) : bits.bits[0];
		for (const ReportedChain &chain : record.chains) {
			if ((chain.hops.empty() && !chain.tied) ||
			    std::find(chain.bits.begin(), chain.bits.end(), first) == chain.bits.end())
				continue;
			Chain &made = chains.emplace_back(Chain{{}, chain.ends, chain.tied});
			// The hops lie in the port's instance or below it. A message
			// shows the first, and the last, and whether there are more
			// between: the first two and the last are kept.
			const size_t own = record.instance.empty() ? 0 : record.instance.size() + 1;
			for (size_t i = 0; i < chain.hops.size(); i++) {
				if (i >= 2 && i + 1 < chain.hops.size())
					continue;
				const ReportedHop &hop = *chain.hops[i];
				made.hops.push_back({hop.name, hop.instance.size() > own ? hop.instance.substr(own) : "", &hop.location});
			}
			return &made;
		}
		return nullptr;
	};

	for (const std::string &path : reports)
		read_report(*reading = path, [&](const ReportedModule &module, const ReportedPort &port) {
			PortBits bits = PortBits::of(port);
			if (flattened_kinds) {
				kept_hierarchy.emplace(module.full_name + '\0' + port.name, bits);
				if (!module.hdlname.empty())
					hdlnames.emplace(module.full_name, module.hdlname);
			}
			add(module, port, rule_of_port(port, false), std::move(bits), nullptr, nullptr);
		});
	for (const std::string &path : flattened)
		read_report(*reading = path, [&](const ReportedModule &module, const ReportedPort &port) {
			PortBits bits = PortBits::of(port);
			auto kept = kept_hierarchy.find(module.full_name + '\0' + port.name);
			if (kept != kept_hierarchy.end())
				bits = bits.without(kept->second);
			if (bits.empty())
				return;
			const Chain *chain = nullptr;
			auto own = own_ports.find(module.full_name + '\0' + port.name);
			if (own != own_ports.end())
				chain = chain_of(*own->second, bits);
			add(module, port, rule_of_port(port, true), std::move(bits), nullptr, chain);
		});

	// The instance ports, one finding for the instances of a module whose
	// port has the same bits unconnected, its instances in the order that
	// the design gives them.
	struct Instance {
		std::string path;
		const ReportedInstancePort *record;
	};
	struct InstanceFinding {
		const ReportedInstancePort *first;
		Rule rule;
		PortBits bits;
		std::vector<Instance> instances;
	};
	std::deque<std::vector<std::string>> finding_instances;
	std::vector<InstanceFinding> instance_findings;
	std::unordered_map<std::string, size_t> instance_finding_of; // by key
	for (const ReportedInstancePort &record : instance_ports) {
		if (record.instance.empty())
			continue;
		PortBits bits = PortBits::of(record.port);
		auto kept = kept_hierarchy.find(record.type + '\0' + record.port.name);
		if (kept != kept_hierarchy.end())
			bits = bits.without(kept->second);
		if (bits.empty())
			continue;
		const Rule rule = rule_of_port(record.port, true);
		auto hdlname = hdlnames.find(record.type);
		const std::string &type_hdlname = hdlname == hdlnames.end() ? no_hdlname : hdlname->second;
		const std::string key =
		        finding_key(rule, key_name(record.type, designer_name_of(record.type, type_hdlname)), record.port.name,
		                    bits.ranges());
		for (const std::string &prefix : paths_of(record.module)) {
			auto [found, added] = instance_finding_of.try_emplace(key, instance_findings.size());
			if (added)
				instance_findings.push_back({&record, rule, bits, {}});
			instance_findings[found->second].instances.push_back({prefix + "." + record.instance, &record});
		}
	}
	std::unordered_map<std::string, ReportedModule> instance_modules;
	for (InstanceFinding &finding : instance_findings) {
		const std::string &type = finding.first->type;
		auto known = design.instances_of_module.find(type);
		if (known != design.instances_of_module.end()) {
			std::unordered_map<std::string_view, size_t> rank;
			for (const std::string &path : known->second)
				rank.emplace(path, rank.size());
			auto rank_of = [&](const Instance &instance) {
				auto found = rank.find(instance.path);
				return found == rank.end() ? SIZE_MAX : found->second;
			};
			std::stable_sort(finding.instances.begin(), finding.instances.end(),
			                 [&](const Instance &a, const Instance &b) { return rank_of(a) < rank_of(b); });
		}
		std::vector<std::string> &paths = finding_instances.emplace_back();
		for (const Instance &instance : finding.instances)
			paths.push_back(instance.path);
		const Instance &first = finding.instances[0];
		const Chain *chain = chain_of(*first.record, finding.bits);
		auto hdlname = hdlnames.find(type);
		const ReportedModule &module =
		        instance_modules.emplace(type, ReportedModule{type, hdlname == hdlnames.end() ? "" : hdlname->second})
		                .first->second;
		add(module, first.record->port, finding.rule, std::move(finding.bits), &paths, chain);
	}
}

} // namespace lint
} // namespace
