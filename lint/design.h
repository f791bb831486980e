// What the program takes from a JSON netlist that Yosys's write_json wrote:
// the modules and their ports, to say what was examined, and the $scopeinfo
// cells that flatten leaves for the instances it removed and the cells of
// modules that it kept, to name each module's instances. `write_json
// -selected` after `select x:* t:$scopeinfo t:* t:$* %d t:$paramod*` writes
// just these.
#pragma once

#include "lint/json_input.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {
namespace lint {

// Whether a module is one that a front end made for an instance of its
// definition and named by the instance's path, as slang's names
// "sub$top.u1": its hdlname names the definition, and the parameters that
// it records are those whose values differ from the definition's defaults.
inline bool named_by_instance(std::string_view identifier, std::string_view hdlname)
{
	return !hdlname.empty() && identifier.size() > hdlname.size() + 1 &&
	       identifier.compare(0, hdlname.size(), hdlname) == 0 && identifier[hdlname.size()] == '$';
}

// The name by which a designer knows a module: its base name and, for a
// parameter set, the parameters that tell it apart, "fifo (DEPTH=8,
// WIDTH=32)"; with where the base name and each parameter end in it, so
// that a message that must be short can keep the first ones.
struct DesignerName {
	std::string name;
	// The name tells the module apart: a parameter set named by the
	// parameters whose values and defaults are known, or by what its
	// identifier lists, or a module made for an instance; not a set that
	// Yosys names by a hash where the netlists do not tell its parameters,
	// nor any other module, which its identifier names.
	bool tells_apart = false;
	size_t base_size;                   // where the base name ends
	std::vector<size_t> parameter_ends; // after each parameter's value

	DesignerName(std::string base_name, bool tells_apart = false)
	    : name(std::move(base_name)), tells_apart(tells_apart), base_size(name.size())
	{
	}

	void add_parameter(std::string_view parameter, std::string_view value)
	{
		if (parameter_ends.empty()) {
			name += " (";
		} else {
			name.back() = ',';
			name += ' ';
		}
		name += parameter;
		name += '=';
		name += value;
		parameter_ends.push_back(name.size());
		name += ')';
	}
};

// The name by which a designer knows a module, from its identifier alone:
// the name the HDL gave it (hdlname), else its identifier; for a
// parameterised module, its base name and the parameters that its
// identifier lists, those that its instantiation set: "fifo (DEPTH=8)".
inline DesignerName designer_name_from_identifier(const std::string &full_name, const std::string &hdlname)
{
	const std::string prefix = "$paramod";
	if (full_name.compare(0, prefix.size(), prefix) != 0)
		return {hdlname.empty() ? full_name : hdlname};
	// $paramod\NAME\P1=V1\P2=V2, or $paramod$HASH\NAME where the
	// parameters would make the name too long: NAME comes first either way.
	std::vector<std::string> parts;
	size_t start = full_name.find('\\');
	while (start != std::string::npos) {
		const size_t end = full_name.find('\\', start + 1);
		parts.push_back(full_name.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
		start = end;
	}
	if (parts.empty())
		return {hdlname.empty() ? full_name : hdlname};
	DesignerName name{hdlname.empty() ? parts[0] : hdlname};
	for (size_t i = 1; i < parts.size(); i++) {
		const size_t equals = parts[i].find('=');
		if (equals == std::string::npos)
			continue;
		std::string value = parts[i].substr(equals + 1);
		// A constant as Yosys writes it, [s]WIDTH'BITS: shown as a number
		// where it is one of up to 63 bits.
		const size_t quote = value.find('\'');
		if (quote != std::string::npos) {
			const bool is_signed = value[0] == 's';
			const std::string bits = value.substr(quote + 1);
			if (!bits.empty() && bits.size() <= 63 && bits.find_first_not_of("01") == std::string::npos) {
				int64_t number = std::stoll(bits, nullptr, 2);
				if (is_signed && bits[0] == '1')
					number -= int64_t(1) << bits.size();
				value = std::to_string(number);
			}
		}
		name.add_parameter(std::string_view(parts[i]).substr(0, equals), value);
	}
	return name;
}

// A parameter's value as write_json writes it, as a designer writes it: a
// number where it is one of up to 64 bits, else N'hHEX (also for a 32-bit
// one with its top bit set, which may be a negative integer or an address:
// the netlist does not say), or N'bBITS where it holds x or z; a string in
// double quotes.
inline std::string shown_parameter_value(std::string_view value)
{
	// A string that could pass for bits ends in a blank.
	const bool bits = !value.empty() && value.find_first_not_of("01xz") == std::string_view::npos;
	if (!bits) {
		if (!value.empty() && value.back() == ' ' && value.find_first_not_of("01xz") == value.size() - 1)
			value.remove_suffix(1);
		return "\"" + std::string(value) + "\"";
	}
	const size_t width = value.size();
	if (value.find_first_of("xz") != std::string_view::npos)
		return std::to_string(width) + "'b" + std::string(value);
	if (width <= 64 && !(width == 32 && value[0] == '1')) {
		uint64_t number = 0;
		for (char c : value)
			number = number << 1 | uint64_t(c == '1');
		return std::to_string(number);
	}
	std::string hex;
	for (size_t end = width; end > 0;) {
		const size_t start = end >= 4 ? end - 4 : 0;
		int digit = 0;
		for (size_t i = start; i < end; i++)
			digit = digit << 1 | (value[i] == '1');
		hex.insert(hex.begin(), "0123456789abcdef"[digit]);
		end = start;
	}
	const size_t first = width == 32 ? 0 : hex.find_first_not_of('0');
	return std::to_string(width) + "'h" + (first == std::string::npos ? "0" : hex.substr(first));
}

struct Design {
	// The ports of each module that is not a black box.
	std::map<std::string, std::set<std::string>> ports_of_module;
	// The instance paths of each module, "top.u1.u2", by the module's
	// identifier.
	std::map<std::string, std::vector<std::string>> instances_of_module;
	// The values of each module's parameters, and the name that the HDL
	// gave it (a parameterised module's base name), where the netlists say.
	std::map<std::string, std::map<std::string, std::string>> parameters_of_module;
	std::map<std::string, std::string> hdlname_of_module;
	// The defaults of each module's parameters, from a netlist of the
	// modules as read (read_defaults).
	std::map<std::string, std::map<std::string, std::string>> defaults_of_module;
	// The modules as read that are not black boxes, nor a library file's
	// (which are no tops), in the netlist's order, and the types that the
	// cells of all of them instantiate.
	std::vector<std::string> modules_as_read;
	std::set<std::string> instantiated_as_read;

	// The top modules as read: those that no module instantiates.
	std::vector<std::string> tops_as_read() const
	{
		std::vector<std::string> tops;
		for (const std::string &module : modules_as_read)
			if (!instantiated_as_read.count(module))
				tops.push_back(module);
		return tops;
	}

	// The name by which a designer knows a module: for a parameterised
	// one, its base name and the parameters whose values differ from its
	// defaults, "fifo (DEPTH=8)", or its base name alone where none do;
	// where the netlists do not tell, what its identifier says.
	DesignerName designer_name(const std::string &module, const std::string &hdlname) const
	{
		auto values = parameters_of_module.find(module);
		auto known = hdlname_of_module.find(module);
		const std::string &base_name = !hdlname.empty() || known == hdlname_of_module.end() ? hdlname : known->second;
		if (named_by_instance(module, base_name)) {
			DesignerName name{base_name, true};
			if (values != parameters_of_module.end())
				for (const auto &[parameter, value] : values->second)
					name.add_parameter(parameter, shown_parameter_value(value));
			return name;
		}
		const bool parameter_set = module.compare(0, 8, "$paramod") == 0;
		const bool hashed = module.compare(0, 9, "$paramod$") == 0;
		auto from_identifier = [&] {
			DesignerName name = designer_name_from_identifier(module, hdlname);
			name.tells_apart = parameter_set && (!hashed || !name.parameter_ends.empty());
			return name;
		};
		if (!parameter_set || values == parameters_of_module.end())
			return from_identifier();
		std::string base = base_name;
		if (base.empty()) {
			// $paramod$HASH\NAME, or $paramod\NAME\P=V...
			const size_t start = module.find('\\');
			if (start == std::string::npos)
				return from_identifier();
			base = module.substr(start + 1, module.find('\\', start + 1) - start - 1);
		}
		// The defaults: of the modules as read, else those of the plain
		// module of that name, where the design holds one (hierarchy makes
		// it of an instance with the defaults, as after read -defer).
		const std::map<std::string, std::string> *defaults = nullptr;
		if (auto as_read = defaults_of_module.find(base); as_read != defaults_of_module.end())
			defaults = &as_read->second;
		else if (auto plain = parameters_of_module.find(base); plain != parameters_of_module.end())
			defaults = &plain->second;
		// Without defaults, the identifier tells which were set, unless
		// it is a hash.
		if (defaults == nullptr && !hashed)
			return from_identifier();
		DesignerName name{base};
		for (const auto &[parameter, value] : values->second) {
			std::string shown = shown_parameter_value(value);
			if (defaults != nullptr) {
				auto default_value = defaults->find(parameter);
				if (default_value != defaults->end() && default_value->second == value)
					continue;
				// A value that reads as the default's, of another width
				// (#(.W(4'd4)) where W is 4), which Yosys makes a set of
				// its own: with its width, as it was written.
				if (default_value != defaults->end() && shown_parameter_value(default_value->second) == shown &&
				    shown.find('\'') == std::string::npos && shown[0] != '"')
					shown = std::to_string(value.size()) + "'d" + shown;
			}
			name.add_parameter(parameter, shown);
		}
		name.tells_apart = defaults != nullptr || !name.parameter_ends.empty();
		return name;
	}

	// Where a module is instantiated: in `container`, at `path` below it
	// (an instance that flatten removed, as its $scopeinfo cell names it,
	// or a cell that it kept, a module with keep_hierarchy say).
	struct Placement {
		std::string container, path, module;
	};
	std::vector<Placement> placements;

	// instances_of_module, from the placements: a module that no other
	// holds is a top, whose path is its own name; below it, each path is
	// its container's paths and the placement's path.
	void resolve_instances()
	{
		std::map<std::string, std::vector<const Placement *>> placed;
		for (const Placement &placement : placements)
			placed[placement.module].push_back(&placement);
		instances_of_module.clear();
		std::set<std::string> resolving;
		std::function<const std::vector<std::string> &(const std::string &)> paths_of =
		        [&](const std::string &module) -> const std::vector<std::string> & {
			auto done = instances_of_module.find(module);
			if (done != instances_of_module.end())
				return done->second;
			std::vector<std::string> paths;
			auto found = placed.find(module);
			// (A module that holds itself, which no design can, ends there.)
			if (found != placed.end() && resolving.insert(module).second) {
				for (const Placement *placement : found->second) {
					auto container = placed.find(placement->container);
					if (container == placed.end()) {
						paths.push_back(placement->container + "." + placement->path);
						continue;
					}
					for (const std::string &outer : paths_of(placement->container))
						paths.push_back(outer + "." + placement->path);
				}
				resolving.erase(module);
			}
			// An instance may be placed twice: as a cell with the hierarchy
			// kept, and as the $scopeinfo cell that flatten leaves of it.
			std::set<std::string> seen;
			std::vector<std::string> unique;
			for (std::string &path : paths)
				if (seen.insert(path).second)
					unique.push_back(std::move(path));
			return instances_of_module[module] = std::move(unique);
		};
		for (const auto &[module, where] : placed)
			paths_of(module);
	}

	size_t port_count() const
	{
		size_t count = 0;
		for (const auto &[module, ports] : ports_of_module)
			count += ports.size();
		return count;
	}
};

namespace design_detail {

// An attribute's value as write_json writes it: a string, or a constant as
// a string of bits. True when some bit is 1.
inline bool attribute_is_true(std::string_view value) { return value.find('1') != std::string_view::npos; }

inline void read_cell(std::string_view module, std::string_view cell, json::value value, const Where &where,
                      Design &design)
{
	std::string_view type, instantiated, hdlname;
	for (auto field_result : get_object(value, where)) {
		json::field field = field_of(field_result);
		const std::string_view key = field.escaped_key();
		if (key == "type") {
			type = get_string(field.value(), where.member(key));
		} else if (key == "attributes") {
			for (auto attribute_result : get_object(field.value(), where.member(key))) {
				json::field attribute = field_of(attribute_result);
				const std::string_view name = attribute.escaped_key();
				if (name == "module")
					instantiated = get_string(attribute.value(), where.member(key).member(name));
				else if (name == "hdlname")
					hdlname = get_string(attribute.value(), where.member(key).member(name));
			}
		}
	}
	// An instance that flatten removed (its $scopeinfo cell, which names
	// the module), or one that it kept (a cell of a module's type).
	if (type == "$scopeinfo") {
		if (instantiated.empty())
			return;
	} else if (!type.empty() && (type[0] != '$' || type.compare(0, 8, "$paramod") == 0)) {
		instantiated = type;
	} else {
		return;
	}
	// The instance's path below `module`: its hdlname (names separated by
	// blanks), else the cell's own name.
	std::string path(hdlname.empty() ? cell : hdlname);
	if (!hdlname.empty())
		for (char &c : path)
			if (c == ' ')
				c = '.';
	design.placements.push_back({std::string(module), std::move(path), std::string(instantiated)});
}

} // namespace design_detail

// Adds what the netlist at `path` holds to `design`; where `defaults`,
// a netlist of the modules as read, before hierarchy, only the defaults of
// their parameters.
inline void read_design(const std::string &path, Design &design, bool defaults = false)
{
	using namespace design_detail;
	const JsonText text = load_json_file(path);
	try {
		// The whole text must be JSON, also where the program reads nothing
		// (a netlist is small: a full parse costs little).
		simdjson::dom::parser validator;
		simdjson::dom::element whole;
		if (auto error = validator.parse(text).get(whole))
			throw InputError(std::string("is not valid JSON: ") + simdjson::error_message(error));
		json::parser parser;
		json::document document = parser.iterate(text);
		json::object top;
		if (auto error = document.get_object().get(top))
			throw InputError(not_a("a JSON netlist of Yosys's write_json", error));
		bool has_modules = false;
		for (auto member_result : top) {
			json::field member = field_of(member_result);
			if (member.escaped_key() != "modules")
				continue;
			has_modules = true;
			const Where modules{nullptr, "modules", -1};
			for (auto module_result : get_object(member.value(), modules)) {
				json::field module_field = field_of(module_result);
				const std::string module(module_field.unescaped_key().value());
				const Where where = modules.member(module);
				bool blackbox = false, library = false;
				std::set<std::string> ports;
				for (auto field_result : get_object(module_field.value(), where)) {
					json::field field = field_of(field_result);
					const std::string_view key = field.escaped_key();
					if (key == "parameter_default_values") {
						auto &values = (defaults ? design.defaults_of_module : design.parameters_of_module)[module];
						for (auto parameter_result : get_object(field.value(), where.member(key))) {
							json::field parameter = field_of(parameter_result);
							const std::string name(parameter.unescaped_key().value());
							values[name] = get_string(parameter.value(), where.member(key).member(name));
						}
						continue;
					}
					if (defaults && key == "cells") {
						// Only which modules the modules as read instantiate.
						for (auto cell_result : get_object(field.value(), where.member(key))) {
							json::field cell = field_of(cell_result);
							const Where cell_where = where.member(key).member(cell.escaped_key());
							for (auto cell_field_result : get_object(cell.value(), cell_where)) {
								json::field cell_field = field_of(cell_field_result);
								if (cell_field.escaped_key() == "type")
									design.instantiated_as_read.insert(
									        std::string(get_string(cell_field.value(), cell_where.member("type"))));
							}
						}
						continue;
					}
					if (defaults && key != "attributes")
						continue;
					if (key == "attributes") {
						for (auto attribute_result : get_object(field.value(), where.member(key))) {
							json::field attribute = field_of(attribute_result);
							const std::string_view name = attribute.escaped_key();
							if (name == "blackbox")
								blackbox = attribute_is_true(get_string(attribute.value(), where.member(name)));
							else if (name == "qlx_library")
								library = attribute_is_true(get_string(attribute.value(), where.member(name)));
							else if (name == "hdlname" && !defaults)
								design.hdlname_of_module[module] = get_string(attribute.value(), where.member(name));
						}
					} else if (key == "ports") {
						for (auto port_result : get_object(field.value(), where.member(key)))
							ports.insert(std::string(field_of(port_result).unescaped_key().value()));
					} else if (key == "cells") {
						for (auto cell_result : get_object(field.value(), where.member(key))) {
							json::field cell = field_of(cell_result);
							const std::string name(cell.unescaped_key().value());
							read_cell(module, name, cell.value(), where.member(key).member(name), design);
						}
					}
				}
				if (!blackbox && !defaults)
					design.ports_of_module[module].insert(ports.begin(), ports.end());
				if (!blackbox && !library && defaults)
					design.modules_as_read.push_back(module);
			}
		}
		if (!has_modules)
			throw InputError("is not a JSON netlist of Yosys's write_json: it has no \"modules\"");
		if (!defaults)
			design.resolve_instances();
		if (!document.at_end())
			throw InputError("holds more after its netlist");
	} catch (const simdjson::simdjson_error &error) {
		throw InputError(std::string("is not valid JSON: ") + error.what());
	}
}

} // namespace lint
} // namespace
