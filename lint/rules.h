// The rules of the findings, one table of what the program says of each:
// its name, Verilator's names for its findings, its message's words, its
// SARIF rule and its line in the help texts. The messages, the SARIF log,
// the waivers, -Wno- and the help texts of both programs take it from here.
// Plain C++, so that the first command's option parser can check a -Wno-
// before it runs Yosys.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {
namespace lint {

// One rule per kind of finding: unconnected in the module itself, with its
// hierarchy kept, or only once the design is flattened. The order is the
// table's.
enum class Rule : uint8_t {
	UNREAD_INPUT,
	UNDRIVEN_OUTPUT,
	FLOATING_INOUT,
	UNREAD_INPUT_FLATTENED,
	UNDRIVEN_OUTPUT_FLATTENED,
	FLOATING_INOUT_FLATTENED,
};

// How a rule's message says what is wrong with its port, after "input 'a'
// of module 'sub' ". A flattened kind's message goes on to say why. It
// names the ports on the chain where they are known, and says it in words
// where not.
struct RuleWording {
	const char *finding;        // "is never read"
	const char *unchained = ""; // why, without the chain
	const char *chained = "";   // why, before the chain's ports: "it is read only"
	const char *last_word = ""; // before the chain's last port: "by"
	const char *end_of_one = ""; // after the chain, where its net ends at one port
	const char *end_of_more = ""; // after the chain, where its net ends at more
	const char *chain_end = "";  // the note's words on the chain's last port
	const char *tied = "";       // why, where an instance ties the top's input to a constant
};

// What a rule means to code scanning: its SARIF rule.
struct RuleHelp {
	const char *name; // the rule's name in words run together
	const char *short_description;
	const char *full_description;
	const char *help; // how to fix a finding
};

struct RuleFacts {
	Rule rule;
	const char *id; // the name that messages, baselines and SARIF logs give it
	// The direction of its ports (an inout's both), and whether its ports
	// are unconnected only once the design is flattened.
	bool input, output, flattened;
	// Verilator's names for its findings, which waivers and -Wno- take too.
	// A name may stand for several rules.
	std::string_view verilator_names[2];
	const char *summary; // its line in the help texts
	RuleWording wording;
	RuleHelp help;
};

constexpr RuleFacts rule_table[] = {
        {Rule::UNREAD_INPUT, "unread-input", true, false, false, {"UNUSEDSIGNAL", "UNUSED"},
         "an input that nothing in its module reads",
         {"is never read"},
         {"UnreadInput", "An input port that nothing in its module reads.",
          "Bits of an input port that no cell, process or instance of the module reads, and that reach no output "
          "port: the value given to them is lost.",
          "Read the bits, remove them from the port, or tie the port off where it is instantiated if it is kept for "
          "compatibility."}},
        {Rule::UNDRIVEN_OUTPUT, "undriven-output", false, true, false, {"UNDRIVEN"},
         "an output that nothing in its module drives",
         {"is never driven"},
         {"UndrivenOutput", "An output port that nothing in its module drives.",
          "Bits of an output port that no cell, process or instance of the module drives, that no input port feeds "
          "and that no constant ties: they float, and what reads them reads an unknown value.",
          "Drive the bits, tie them to a constant, or remove them from the port."}},
        {Rule::FLOATING_INOUT, "floating-inout", true, true, false, {"UNUSEDSIGNAL", "UNUSED"},
         "an inout that nothing in its module reads or drives",
         {"is neither read nor driven"},
         {"FloatingInout", "An inout port that nothing in its module reads or drives.",
          "Bits of an inout port that no cell, process or instance of the module reads or drives, that no constant "
          "ties and that meet no other port of the module: the pin is connected to nothing.",
          "Connect the bits, or remove them from the port."}},
        {Rule::UNREAD_INPUT_FLATTENED, "unread-input-flattened", true, false, true, {"UNUSEDSIGNAL", "UNUSED"},
         "an input that nothing reads once the design is flattened",
         {"is never read once the design is flattened: ", "only ports of instances that read nothing read it",
          "it is read only", "by", ", which nothing reads", ", which nothing reads", "is never read",
          "an instance ties it to a constant"},
         {"UnreadInputFlattened", "An input port of the top that nothing reads once the design is flattened.",
          "Bits of an input port of the top module that, with the hierarchy kept, only ports of instances read, and "
          "those ports read nothing themselves: once the design is flattened nothing reads them. Or bits that an "
          "instance ties to a constant: once flattened, what reads them reads the constant.",
          "Look at the instances' own findings (unread-input) for the ports that read nothing, and read the bits "
          "there or stop passing them on; or remove the constant that the instance drives onto its input."}},
        {Rule::UNDRIVEN_OUTPUT_FLATTENED, "undriven-output-flattened", false, true, true, {"UNDRIVEN"},
         "an output that nothing drives once the design is flattened",
         {"is never driven once the design is flattened: ", "only ports of instances that nothing drives drive it",
          "it is driven only", "by", ", which nothing drives", ", which nothing drives", "is never driven"},
         {"UndrivenOutputFlattened", "An output port of the top that nothing drives once the design is flattened.",
          "Bits of an output port of the top module that, with the hierarchy kept, only ports of instances drive, "
          "and nothing drives those ports themselves: once the design is flattened they float.",
          "Look at the instances' own findings (undriven-output) for the ports that nothing drives, and drive them "
          "there."}},
        {Rule::FLOATING_INOUT_FLATTENED, "floating-inout-flattened", true, true, true, {"UNUSEDSIGNAL", "UNUSED"},
         "an inout that nothing reads or drives once the design is flattened",
         {"is neither read nor driven once the design is flattened: ",
          "it meets only ports of instances that are unconnected themselves", "it is connected only", "to",
          ", which is left floating", ", which are left floating", "is neither read nor driven"},
         {"FloatingInoutFlattened", "An inout port of the top that floats once the design is flattened.",
          "Bits of an inout port of the top module that, with the hierarchy kept, meet only ports of instances that "
          "are unconnected themselves: once the design is flattened nothing reads or drives them.",
          "Look at the instances' own findings (floating-inout) and connect the ports there."}},
};

// The widest summary that a help text's line holds after its indent.
constexpr size_t widest_summary = 72;

constexpr bool rule_table_is_sound()
{
	for (size_t i = 0; i < std::size(rule_table); i++) {
		const RuleFacts &facts = rule_table[i];
		if (size_t(facts.rule) != i || !(facts.input || facts.output) ||
		    std::string_view(facts.summary).size() > widest_summary)
			return false;
		// A flattened kind's message says why, and its note names a port.
		if (facts.flattened != (*facts.wording.chain_end != '\0'))
			return false;
	}
	return true;
}
static_assert(rule_table_is_sound(), "entry i of rule_table is of Rule(i), has a direction and fits the help texts");

constexpr const RuleFacts &facts_of(Rule rule) { return rule_table[size_t(rule)]; }

inline const char *rule_id(Rule rule) { return facts_of(rule).id; }

inline bool rule_of_id(std::string_view id, Rule &rule)
{
	for (const RuleFacts &facts : rule_table)
		if (id == facts.id) {
			rule = facts.rule;
			return true;
		}
	return false;
}

// A set of rules, one bit per Rule.
using RuleSet = uint8_t;
static_assert(std::size(rule_table) <= 8 * sizeof(RuleSet), "a RuleSet holds a bit for each rule");

inline RuleSet rule_bit(Rule rule) { return RuleSet(1u << unsigned(rule)); }

// The rules that a name stands for in a waiver or in -Wno-: this project's
// rule names, and Verilator's. Empty for any other name.
inline RuleSet rules_of_name(std::string_view name)
{
	RuleSet rules = 0;
	for (const RuleFacts &facts : rule_table)
		for (std::string_view verilator_name : facts.verilator_names)
			if (name == facts.id || (!verilator_name.empty() && name == verilator_name))
				rules |= rule_bit(facts.rule);
	return rules;
}

// The names that rules_of_name takes, for messages: the rules' own, then
// Verilator's, each once ("unread-input, ..., UNUSEDSIGNAL, UNUSED, ...").
inline std::string rule_names_text()
{
	std::string text;
	for (const RuleFacts &facts : rule_table)
		text += std::string(text.empty() ? "" : ", ") + facts.id;
	std::vector<std::string_view> verilator_names;
	for (const RuleFacts &facts : rule_table)
		for (std::string_view name : facts.verilator_names)
			if (!name.empty() && std::find(verilator_names.begin(), verilator_names.end(), name) == verilator_names.end())
				verilator_names.push_back(name);
	for (std::string_view name : verilator_names)
		text += ", " + std::string(name);
	return text;
}

// A rule as the help texts list it: "unread-input (UNUSEDSIGNAL, UNUSED)",
// its own name and Verilator's.
inline std::string rule_with_verilator_names(const RuleFacts &facts)
{
	std::string text = facts.id;
	const char *separator = " (";
	for (std::string_view name : facts.verilator_names)
		if (!name.empty()) {
			text += separator + std::string(name);
			separator = ", ";
		}
	return *separator == ',' ? text + ")" : text;
}

} // namespace lint
} // namespace
