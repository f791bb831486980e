// What proc makes of the assignments of a process that it has not lowered
// yet: plain connections, or the multiplexers of its decoders.
#pragma once

#include "kernel/yosys.h"

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// proc gives every bit that a process assigns the value of its last
// assignment in the order the process takes them: the actions of a case,
// then its switches. A switch whose only case is a default one decodes
// nothing, so its assignments count as its case's own. Any other switch
// that assigns a bit makes a multiplexer for it, which reads the bit's
// value before the switch. A bit whose last assignment is unconditional is
// joined to the assigned value by a plain connection: no cell reads the
// value or drives the bit.
//
// A `sync always` update is a latch or, where its value is assigned on
// every path, a plain connection too: proc joins the bits that take a value
// no multiplexer makes.
struct ProcessLowering {
	const RTLIL::Process *process;
	// The bits joined to their values.
	std::vector<std::pair<RTLIL::SigBit, RTLIL::SigBit>> joins;
	// The bits that a multiplexer drives.
	pool<RTLIL::SigBit> multiplexed;
	// The values that multiplexers read as the value before their switch.
	std::vector<RTLIL::SigBit> values_before_switches;

	explicit ProcessLowering(const RTLIL::Process *process) : process(process)
	{
		walk(process->root_case);
		for (const auto &[bit, value] : unconditional_value)
			joins.push_back({bit, value});
		for (const RTLIL::SyncRule *sync : process->syncs)
			if (sync->type == RTLIL::STa)
				for (const auto &[lhs, rhs] : sync->actions)
					for (int i = 0, width = std::min(lhs.size(), rhs.size()); i < width; i++)
						if (joins_update_to(rhs[i]))
							joins.push_back({lhs[i], rhs[i]});
	}

	// Whether a switch decodes its signal: proc makes nothing of one whose
	// only case is a default.
	static bool decodes(const RTLIL::SwitchRule &switch_rule)
	{
		return !(switch_rule.cases.size() == 1 && switch_rule.cases[0]->compare.empty());
	}

	// Whether the `sync always` update of a bit to `value` is a plain
	// connection (see above).
	bool joins_update_to(const RTLIL::SigBit &value) const { return !multiplexed.count(value); }

private:
	dict<RTLIL::SigBit, RTLIL::SigBit> unconditional_value;

	void walk(const RTLIL::CaseRule &rule)
	{
		for (const auto &[lhs, rhs] : rule.actions)
			for (int i = 0, width = std::min(lhs.size(), rhs.size()); i < width; i++) {
				unconditional_value[lhs[i]] = rhs[i];
				multiplexed.erase(lhs[i]);
			}
		for (const RTLIL::SwitchRule *switch_rule : rule.switches) {
			if (!decodes(*switch_rule)) {
				walk(*switch_rule->cases[0]);
				continue;
			}
			pool<RTLIL::SigBit> assigned;
			add_assigned_bits(*switch_rule, assigned);
			for (const RTLIL::SigBit &bit : assigned) {
				auto value = unconditional_value.find(bit);
				if (value != unconditional_value.end()) {
					values_before_switches.push_back(value->second);
					unconditional_value.erase(value);
				}
				multiplexed.insert(bit);
			}
		}
	}

	static void add_assigned_bits(const RTLIL::SwitchRule &switch_rule, pool<RTLIL::SigBit> &assigned)
	{
		for (const RTLIL::CaseRule *case_rule : switch_rule.cases) {
			for (const auto &action : case_rule->actions)
				for (const RTLIL::SigBit &bit : action.first)
					assigned.insert(bit);
			for (const RTLIL::SwitchRule *inner : case_rule->switches)
				add_assigned_bits(*inner, assigned);
		}
	}
};

PRIVATE_NAMESPACE_END
