// The rules of the findings and their names: this project's, which its
// messages, baselines and SARIF logs use, and Verilator's for the same
// findings, which waivers and -Wno- take too. Plain C++, so that the first
// command's option parser can check a -Wno- before it runs Yosys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace {
namespace lint {

// One rule per kind of finding: unconnected in the module itself, with its
// hierarchy kept, or only once the design is flattened.
enum class Rule : uint8_t {
	UNREAD_INPUT,
	UNDRIVEN_OUTPUT,
	FLOATING_INOUT,
	UNREAD_INPUT_FLATTENED,
	UNDRIVEN_OUTPUT_FLATTENED,
	FLOATING_INOUT_FLATTENED,
};

constexpr Rule all_rules[] = {Rule::UNREAD_INPUT,           Rule::UNDRIVEN_OUTPUT,           Rule::FLOATING_INOUT,
                              Rule::UNREAD_INPUT_FLATTENED, Rule::UNDRIVEN_OUTPUT_FLATTENED, Rule::FLOATING_INOUT_FLATTENED};

inline const char *rule_id(Rule rule)
{
	switch (rule) {
	case Rule::UNREAD_INPUT:
		return "unread-input";
	case Rule::UNDRIVEN_OUTPUT:
		return "undriven-output";
	case Rule::FLOATING_INOUT:
		return "floating-inout";
	case Rule::UNREAD_INPUT_FLATTENED:
		return "unread-input-flattened";
	case Rule::UNDRIVEN_OUTPUT_FLATTENED:
		return "undriven-output-flattened";
	case Rule::FLOATING_INOUT_FLATTENED:
		return "floating-inout-flattened";
	}
	return "";
}

inline bool rule_of_id(std::string_view id, Rule &rule)
{
	for (Rule candidate : all_rules)
		if (id == rule_id(candidate)) {
			rule = candidate;
			return true;
		}
	return false;
}

// A set of rules, one bit per Rule.
using RuleSet = uint8_t;

inline RuleSet rule_bit(Rule rule) { return RuleSet(1u << unsigned(rule)); }

// The rules that a name stands for in a waiver or in -Wno-: this project's
// rule names, and Verilator's. Empty for any other name.
inline RuleSet rules_of_name(std::string_view name)
{
	Rule rule;
	if (rule_of_id(name, rule))
		return rule_bit(rule);
	if (name == "UNUSEDSIGNAL" || name == "UNUSED")
		return rule_bit(Rule::UNREAD_INPUT) | rule_bit(Rule::FLOATING_INOUT) | rule_bit(Rule::UNREAD_INPUT_FLATTENED) |
		       rule_bit(Rule::FLOATING_INOUT_FLATTENED);
	if (name == "UNDRIVEN")
		return rule_bit(Rule::UNDRIVEN_OUTPUT) | rule_bit(Rule::UNDRIVEN_OUTPUT_FLATTENED);
	return 0;
}

// The names that rules_of_name takes, for messages: "unread-input, ...".
inline std::string rule_names_text()
{
	std::string text;
	for (Rule rule : all_rules)
		text += std::string(text.empty() ? "" : ", ") + rule_id(rule);
	return text + ", UNUSEDSIGNAL, UNUSED, UNDRIVEN";
}

} // namespace lint
} // namespace
