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

struct Design {
	// The ports of each module that is not a black box.
	std::map<std::string, std::set<std::string>> ports_of_module;
	// The instance paths of each module, "top.u1.u2", by the module's
	// identifier.
	std::map<std::string, std::vector<std::string>> instances_of_module;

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
			return instances_of_module[module] = std::move(paths);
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

// Adds what the netlist at `path` holds to `design`.
inline void read_design(const std::string &path, Design &design)
{
	using namespace design_detail;
	const simdjson::padded_string text = load_json_file(path);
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
				bool blackbox = false;
				std::set<std::string> ports;
				for (auto field_result : get_object(module_field.value(), where)) {
					json::field field = field_of(field_result);
					const std::string_view key = field.escaped_key();
					if (key == "attributes") {
						for (auto attribute_result : get_object(field.value(), where.member(key))) {
							json::field attribute = field_of(attribute_result);
							const std::string_view name = attribute.escaped_key();
							if (name == "blackbox")
								blackbox = attribute_is_true(get_string(attribute.value(), where.member(name)));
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
				if (!blackbox)
					design.ports_of_module[module].insert(ports.begin(), ports.end());
			}
		}
		if (!has_modules)
			throw InputError("is not a JSON netlist of Yosys's write_json: it has no \"modules\"");
		design.resolve_instances();
		if (!document.at_end())
			throw InputError("holds more after its netlist");
	} catch (const simdjson::simdjson_error &error) {
		throw InputError(std::string("is not valid JSON: ") + error.what());
	}
}

} // namespace lint
} // namespace
