// What proc makes of a process that it has not lowered yet: which bits its
// cells would read and drive, and which bits its plain connections would
// join, worked out without making a cell.
//
// It follows what proc's passes do after proc_clean and proc_rmdead (which
// the first command's flow runs, as they are cheap):
//
// - proc_prune drops the bits of assignments that a later one always
//   overrides: walking each case from its end (its switches, the last
//   first, then its actions, the last first), a bit is assigned once an
//   action or a full_case switch (or one with a default) all of whose cases
//   assign it has; an action keeps only its bits not assigned yet, through
//   the module's SigMap. Of the root case, an action's bits that no action
//   kept in its switches assigns become plain connections. (proc_prune
//   copies its set of assigned bits into every case; here one set's marks
//   are undone after each case, which costs a large switch far less.)
// - proc_mux splits the bits that the process assigns into snippets, runs
//   of bits that its assignments write together, and for each snippet
//   builds a multiplexer tree from the root case: a case's actions give the
//   snippet its values (the last one wins), then each switch that assigns
//   the snippet chains one multiplexer per case, the last case first, over
//   the value before the switch. A case without values to compare (a
//   default) gives its value with no multiplexer, as does a case whose
//   value is the one that the chain already has; cases of a "simple
//   parallel" switch (every value fully defined and none twice), and runs
//   of cases whose values an earlier case of the run did not take, share
//   one $pmux, which takes a case only where its value is not the $pmux's
//   default. Of a switch marked full_case (proc_rmdead marks one whose cases
//   cover every value), the bits that every case assigns have no value
//   before it. A multiplexer reads its inputs and, through a comparison, the
//   switch signal bits that its case values compare (not the don't-care
//   bits) and the wire bits of those values. The snippet is then driven by
//   its tree, or joined to the value it ends on.
// - proc_dlatch makes a latch of a `sync always` update whose tree holds the
//   updated bit itself (the value kept when no case assigns one): the latch
//   drives the bit and reads the tree, whose inputs that are the bit become
//   undefined. Any other `sync always` update is a plain connection.
// - proc_dff makes a flip-flop of an update on an edge: it reads the
//   trigger and the value, and drives the bit; proc_memwr makes a memory
//   write, which reads its address, data and enable. An initial value
//   (sync init) becomes an init attribute.
#pragma once

#include "kernel/bitpattern.h"
#include "kernel/sigtools.h"
#include "kernel/yosys.h"

#include <algorithm>
#include <unordered_map>

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// What the nets need of a lowered process: the bits joined by plain
// connections, and the bits that its cells drive and those that they read.
struct LoweredProcess {
	std::vector<std::pair<RTLIL::SigBit, RTLIL::SigBit>> joins;
	std::vector<RTLIL::SigBit> driven;
	std::vector<RTLIL::SigBit> read;
};

// Works out the LoweredProcess of a process. Its tables are the work's
// alone: a LoweredProcess moved out of it keeps the answer without them.
struct ProcessLowering : LoweredProcess {
	const RTLIL::Process *process;

	// `sigmap` holds the module's plain connections, by which proc_dlatch
	// tells that a tree holds the bit that it updates.
	ProcessLowering(const RTLIL::Process *process, const SigMap &sigmap) : process(process)
	{
		prune_case(process->root_case, sigmap, true);
		add_snippets(process->root_case);
		keep_live_snippets();
		index_switches(process->root_case);
		for (int snippet = 0; snippet < GetSize(snippets); snippet++) {
			current_snippet = snippet;
			const RTLIL::SigSpec &sig = snippets[snippet];
			std::vector<Term> value(sig.size(), Term{RTLIL::State::Sx});
			tree(process->root_case, sig, value);
			for (int i = 0; i < sig.size(); i++)
				result_of[sigmap(sig[i])] = value[i];
			for (int i = 0; i < sig.size(); i++) {
				if (value[i].mux >= 0)
					driven.push_back(sig[i]);
				else
					joins.push_back({sig[i], value[i].bit});
			}
		}
		lower_syncs(sigmap);
		for (const MuxInput &input : mux_inputs)
			if (!input.undefined)
				read.push_back(input.term.bit);
	}

private:
	// A value in a tree: a bit of the design, or bit `index` of the output
	// of multiplexer `mux`.
	struct Term {
		RTLIL::SigBit bit;
		int mux = -1;
		int index = 0;

		bool operator==(const Term &other) const
		{
			return mux == other.mux && (mux < 0 ? bit == other.bit : index == other.index);
		}
	};

	// A multiplexer's input that is a bit of the design, as proc_dlatch may
	// make it undefined.
	struct MuxInput {
		Term term;
		bool undefined = false;
	};

	// A multiplexer: for each output bit, its inputs (their index in
	// mux_inputs, or a term of another multiplexer).
	struct Mux {
		std::vector<std::vector<Term>> inputs_of_bit;
		std::vector<std::vector<int>> design_inputs_of_bit;
		std::vector<Term> else_value; // its A input, for $pmux's test
		std::vector<Term> last_value; // the input it took last
	};

	// The snippets, and where each bit is in them, as proc_mux's SigSnippets
	// makes them.
	struct Place {
		int snippet;
		int index;
	};
	std::vector<RTLIL::SigSpec> snippets;
	dict<RTLIL::SigSpec, int> live_snippets; // while they are made
	dict<RTLIL::SigBit, Place> place_of_bit;
	// A case's actions on one snippet: `count` bits from bit `first` of
	// action `action` give the snippet's bits from `index` on.
	struct ActionRun {
		int snippet;
		int action;
		int first;
		int count;
		int index;
	};
	// The runs of each case, by snippet, each snippet's in their order.
	dict<const RTLIL::CaseRule *, std::vector<ActionRun>> runs_of_case;
	// Of each switch, the cases that assign each snippet that it assigns,
	// themselves or in their switches, in their order.
	dict<const RTLIL::SwitchRule *, dict<int, std::vector<int>>> cases_assigning;
	// (Tables whose entries stay where they are as they grow, as the trees
	// of a switch's cases add to them.)
	std::unordered_map<const RTLIL::SwitchRule *, pool<int>> full_case_snippets_of_switch;
	std::unordered_map<const RTLIL::SwitchRule *, std::vector<int>> parallel_groups_of_switch;
	int current_snippet = 0;

	std::vector<Mux> muxes;
	std::vector<MuxInput> mux_inputs;
	dict<const RTLIL::CaseRule *, bool> compared;
	// The tree value of each assigned bit (by the module's SigMap).
	dict<RTLIL::SigBit, Term> result_of;

	// What proc_prune leaves of each case's actions, in their order.
	dict<const RTLIL::CaseRule *, std::vector<RTLIL::SigSig>> pruned_actions;
	// While pruning, of each bit met: whether it is assigned so far (from
	// the end), and whether a kept action assigns it; and the bits in the
	// order in which they became assigned, so that a case's can be undone.
	static constexpr uint8_t ASSIGNED = 1, AFFECTED = 2;
	dict<RTLIL::SigBit, uint8_t> prune_state;
	std::vector<RTLIL::SigBit> assigned_in_order;

	const std::vector<RTLIL::SigSig> &actions_of(const RTLIL::CaseRule &rule) const { return pruned_actions.at(&rule); }

	bool assigned(const RTLIL::SigBit &bit) const
	{
		auto found = prune_state.find(bit);
		return found != prune_state.end() && (found->second & ASSIGNED);
	}

	void undo_assigned_since(size_t mark)
	{
		while (assigned_in_order.size() > mark) {
			prune_state.at(assigned_in_order.back()) &= ~ASSIGNED;
			assigned_in_order.pop_back();
		}
	}

	// proc_prune's do_case: adds to the assigned bits what `rule` assigns,
	// keeps its actions' bits that are not assigned after them, and makes
	// plain connections of the root case's that no kept action assigns.
	void prune_case(const RTLIL::CaseRule &rule, const SigMap &sigmap, bool root)
	{
		for (auto it = rule.switches.rbegin(); it != rule.switches.rend(); ++it)
			prune_switch(**it, sigmap);
		std::vector<RTLIL::SigSig> kept;
		for (auto it = rule.actions.rbegin(); it != rule.actions.rend(); ++it) {
			const RTLIL::SigSpec lhs = sigmap(it->first), rhs = sigmap(it->second);
			RTLIL::SigSpec kept_lhs, kept_rhs;
			for (int i = 0; i < lhs.size(); i++) {
				const RTLIL::SigBit bit = lhs[i];
				if (bit.wire == nullptr)
					continue;
				uint8_t &state = prune_state[bit];
				if (state & ASSIGNED)
					continue;
				if (root && !(state & AFFECTED)) {
					joins.push_back({bit, rhs[i]});
				} else {
					kept_lhs.append(bit);
					kept_rhs.append(rhs[i]);
				}
				state |= ASSIGNED | AFFECTED;
				assigned_in_order.push_back(bit);
			}
			if (!kept_lhs.empty())
				kept.push_back({kept_lhs, kept_rhs});
		}
		std::reverse(kept.begin(), kept.end());
		pruned_actions[&rule] = std::move(kept);
	}

	// proc_prune's do_switch: each case from what is assigned before the
	// switch; the switch assigns what all of its cases do, where they cover
	// every value.
	void prune_switch(const RTLIL::SwitchRule &switch_rule, const SigMap &sigmap)
	{
		const size_t mark = assigned_in_order.size();
		bool full_case = switch_rule.get_bool_attribute(ID::full_case);
		// (bits that were not assigned before the switch)
		std::vector<RTLIL::SigBit> assigned_by_all;
		bool first = true;
		for (const RTLIL::CaseRule *case_rule : switch_rule.cases) {
			if (case_rule->compare.empty())
				full_case = true;
			prune_case(*case_rule, sigmap, false);
			if (first) {
				first = false;
				assigned_by_all.assign(assigned_in_order.begin() + mark, assigned_in_order.end());
			} else {
				assigned_by_all.erase(std::remove_if(assigned_by_all.begin(), assigned_by_all.end(),
				                                     [&](const RTLIL::SigBit &bit) { return !assigned(bit); }),
				                      assigned_by_all.end());
			}
			undo_assigned_since(mark);
		}
		if (full_case)
			for (const RTLIL::SigBit &bit : assigned_by_all) {
				prune_state.at(bit) |= ASSIGNED;
				assigned_in_order.push_back(bit);
			}
	}

	// Splits the snippets so that `sig` is made of whole ones.
	void add_snippet(const RTLIL::SigSpec &sig)
	{
		if (sig.empty() || live_snippets.count(sig))
			return;
		RTLIL::SigSpec new_sig;
		auto flush = [&]() {
			if (new_sig.empty())
				return;
			const int key = GetSize(snippets);
			snippets.push_back(new_sig);
			live_snippets[new_sig] = key;
			for (int i = 0; i < new_sig.size(); i++)
				place_of_bit[new_sig[i]] = {key, i};
			new_sig = RTLIL::SigSpec();
		};
		for (int i = 0; i < sig.size(); i++) {
			auto found = place_of_bit.find(sig[i]);
			if (found == place_of_bit.end()) {
				new_sig.append(sig[i]);
				continue;
			}
			flush();
			const RTLIL::SigSpec other = snippets[found->second.snippet];
			const int k = found->second.index;
			int n = 1;
			while (i + n < sig.size() && k + n < other.size() && sig[i + n] == other[k + n])
				n++;
			for (const RTLIL::SigBit &bit : other)
				place_of_bit.erase(bit);
			live_snippets.erase(other);
			add_snippet(other.extract(0, k));
			add_snippet(other.extract(k, n));
			add_snippet(other.extract(k + n, other.size() - k - n));
			i += n - 1;
		}
		flush();
	}

	void add_snippets(const RTLIL::CaseRule &rule)
	{
		for (const auto &action : actions_of(rule))
			add_snippet(action.first);
		for (const RTLIL::SwitchRule *switch_rule : rule.switches)
			for (const RTLIL::CaseRule *case_rule : switch_rule->cases)
				add_snippets(*case_rule);
	}

	// The live snippets alone, numbered anew.
	void keep_live_snippets()
	{
		std::vector<RTLIL::SigSpec> live;
		for (int key = 0; key < GetSize(snippets); key++) {
			auto found = live_snippets.find(snippets[key]);
			if (found != live_snippets.end() && found->second == key)
				live.push_back(snippets[key]);
		}
		snippets = std::move(live);
		live_snippets.clear();
		place_of_bit.clear();
		for (int key = 0; key < GetSize(snippets); key++)
			for (int i = 0; i < snippets[key].size(); i++)
				place_of_bit[snippets[key][i]] = {key, i};
	}

	// The switches around a case, each with the index of its case that
	// holds it.
	using SwitchStack = std::vector<std::pair<const RTLIL::SwitchRule *, int>>;

	void index_switches(const RTLIL::CaseRule &rule, SwitchStack &stack)
	{
		std::vector<ActionRun> &runs = runs_of_case[&rule];
		const std::vector<RTLIL::SigSig> &actions = actions_of(rule);
		for (int action = 0; action < GetSize(actions); action++) {
			const auto &[lhs, rhs] = actions[action];
			for (int i = 0; i < std::min(lhs.size(), rhs.size()); i++) {
				auto found = place_of_bit.find(lhs[i]);
				if (found == place_of_bit.end())
					continue;
				const Place place = found->second;
				if (!runs.empty()) {
					ActionRun &last = runs.back();
					if (last.action == action && last.snippet == place.snippet && last.first + last.count == i &&
					    last.index + last.count == place.index) {
						last.count++;
						continue;
					}
				}
				runs.push_back({place.snippet, action, i, 1, place.index});
				for (const auto &[switch_rule, case_index] : stack) {
					std::vector<int> &cases = cases_assigning[switch_rule][place.snippet];
					if (cases.empty() || cases.back() != case_index)
						cases.push_back(case_index);
				}
			}
		}
		std::stable_sort(runs.begin(), runs.end(), [](const ActionRun &a, const ActionRun &b) { return a.snippet < b.snippet; });
		for (const RTLIL::SwitchRule *switch_rule : rule.switches) {
			cases_assigning[switch_rule];
			for (int case_index = 0; case_index < GetSize(switch_rule->cases); case_index++) {
				stack.push_back({switch_rule, case_index});
				index_switches(*switch_rule->cases[case_index], stack);
				stack.pop_back();
			}
		}
	}

	void index_switches(const RTLIL::CaseRule &rule)
	{
		SwitchStack stack;
		index_switches(rule, stack);
	}

	// The snippets that every case of a full_case switch assigns (an
	// action writes whole snippets, so these are its bits that every case
	// assigns).
	const pool<int> &full_case_snippets(const RTLIL::SwitchRule *switch_rule)
	{
		auto found = full_case_snippets_of_switch.find(switch_rule);
		if (found != full_case_snippets_of_switch.end())
			return found->second;
		pool<int> snippets;
		if (switch_rule->get_bool_attribute(ID::full_case)) {
			bool first_case = true;
			for (const RTLIL::CaseRule *case_rule : switch_rule->cases) {
				pool<int> case_snippets;
				for (const ActionRun &run : runs_of_case.at(case_rule))
					case_snippets.insert(run.snippet);
				for (const RTLIL::SwitchRule *inner : case_rule->switches)
					for (int snippet : full_case_snippets(inner))
						case_snippets.insert(snippet);
				if (first_case) {
					first_case = false;
					snippets = std::move(case_snippets);
				} else {
					pool<int> common;
					for (int snippet : snippets)
						if (case_snippets.count(snippet))
							common.insert(snippet);
					snippets.swap(common);
				}
			}
		}
		return full_case_snippets_of_switch[switch_rule] = std::move(snippets);
	}

	// Which cases share a $pmux: a number per case, the same for cases
	// whose multiplexers are one.
	const std::vector<int> &parallel_groups(const RTLIL::SwitchRule *switch_rule)
	{
		auto found = parallel_groups_of_switch.find(switch_rule);
		if (found != parallel_groups_of_switch.end())
			return found->second;
		const auto &cases = switch_rule->cases;
		std::vector<int> groups(cases.size());
		bool simple_parallel = true;
		if (!switch_rule->get_bool_attribute(ID::parallel_case)) {
			pool<RTLIL::Const> values;
			for (const RTLIL::CaseRule *case_rule : cases)
				for (const RTLIL::SigSpec &pattern : case_rule->compare) {
					if (!pattern.is_fully_def() || !values.insert(pattern.as_const()).second)
						simple_parallel = false;
				}
		}
		if (!simple_parallel) {
			BitPatternPool pool(switch_rule->signal.size());
			bool extra_group_for_next_case = false;
			for (size_t i = 0; i < cases.size(); i++) {
				if (i != 0) {
					groups[i] = groups[i - 1];
					if (extra_group_for_next_case) {
						groups[i] = groups[i - 1] + 1;
						extra_group_for_next_case = false;
					}
					for (const RTLIL::SigSpec &pattern : cases[i]->compare)
						if (!pattern.is_fully_const() || !pool.has_all(pattern))
							groups[i] = groups[i - 1] + 1;
					if (cases[i]->compare.empty())
						groups[i] = groups[i - 1] + 1;
					if (groups[i] != groups[i - 1])
						pool = BitPatternPool(switch_rule->signal.size());
				}
				for (const RTLIL::SigSpec &pattern : cases[i]->compare)
					if (!pattern.is_fully_const())
						extra_group_for_next_case = true;
					else
						pool.take(pattern);
			}
		}
		return parallel_groups_of_switch[switch_rule] = groups;
	}

	// The comparison of a case of `switch_rule`: the switch signal bits
	// that its values compare, and their wire bits. Returns false where a
	// value compares nothing (all don't-care), which takes the case always;
	// the values before it still made their comparisons. A case's
	// comparison is the same for every snippet, so it is read once.
	bool compare(const RTLIL::SwitchRule &switch_rule, const RTLIL::CaseRule &case_rule)
	{
		auto done = compared.find(&case_rule);
		if (done != compared.end())
			return done->second;
		bool takes = true;
		const RTLIL::SigSpec &signal = switch_rule.signal;
		for (const RTLIL::SigSpec &value : case_rule.compare) {
			bool any = false;
			for (int i = 0; i < std::min(signal.size(), value.size()); i++)
				any = any || value[i] != RTLIL::State::Sa;
			if (!any) {
				takes = false;
				break;
			}
			// (A one-bit comparison with 1 is the signal bit itself, which
			// the multiplexer reads.)
			for (int i = 0; i < std::min(signal.size(), value.size()); i++)
				if (value[i] != RTLIL::State::Sa) {
					add_read(signal[i]);
					add_read(value[i]);
				}
		}
		return compared[&case_rule] = takes;
	}

	void add_read(const RTLIL::SigBit &bit)
	{
		if (bit.wire != nullptr)
			read.push_back(bit);
	}

	int add_mux(const std::vector<Term> &else_value)
	{
		const int id = GetSize(muxes);
		muxes.emplace_back();
		Mux &mux = muxes.back();
		mux.else_value = else_value;
		mux.inputs_of_bit.resize(else_value.size());
		mux.design_inputs_of_bit.resize(else_value.size());
		add_mux_inputs(id, else_value);
		return id;
	}

	// Adds the inputs of a case to a multiplexer, but those of a value that
	// it took just before (a $pmux's cases often assign one value).
	void add_mux_inputs(int id, const std::vector<Term> &value)
	{
		Mux &mux = muxes[id];
		if (mux.last_value == value)
			return;
		mux.last_value = value;
		for (int i = 0; i < GetSize(value); i++) {
			if (value[i].mux >= 0) {
				mux.inputs_of_bit[i].push_back(value[i]);
			} else if (value[i].bit.wire != nullptr) {
				mux.design_inputs_of_bit[i].push_back(GetSize(mux_inputs));
				mux_inputs.push_back({value[i]});
			}
		}
	}

	static std::vector<Term> output_of(int mux, int width)
	{
		std::vector<Term> terms(width);
		for (int i = 0; i < width; i++)
			terms[i] = Term{RTLIL::SigBit(), mux, i};
		return terms;
	}

	// The runs of `rule` on the current snippet.
	std::pair<std::vector<ActionRun>::const_iterator, std::vector<ActionRun>::const_iterator> current_runs(const RTLIL::CaseRule &rule)
	{
		const std::vector<ActionRun> &runs = runs_of_case.at(&rule);
		auto first = std::lower_bound(runs.begin(), runs.end(), current_snippet,
		                              [](const ActionRun &a, int snippet) { return a.snippet < snippet; });
		auto last = first;
		while (last != runs.end() && last->snippet == current_snippet)
			++last;
		return {first, last};
	}

	// proc_mux's tree for `sig`, the current snippet, below `rule`: turns
	// `result`, the value before `rule`, into the value after it.
	void tree(const RTLIL::CaseRule &rule, const RTLIL::SigSpec &sig, std::vector<Term> &result)
	{
		auto [first, last] = current_runs(rule);
		for (auto run = first; run != last; ++run) {
			const RTLIL::SigSpec &rhs = actions_of(rule)[run->action].second;
			for (int i = 0; i < run->count; i++)
				result[run->index + i] = Term{rhs[run->first + i]};
		}
		for (const RTLIL::SwitchRule *switch_rule : rule.switches) {
			const dict<int, std::vector<int>> &assigning = cases_assigning.at(switch_rule);
			auto found = assigning.find(current_snippet);
			if (found == assigning.end())
				continue;
			const std::vector<int> &cases_that_assign = found->second;
			auto next_assigning = cases_that_assign.rbegin();
			const std::vector<int> &groups = parallel_groups(switch_rule);
			if (full_case_snippets(switch_rule).count(current_snippet))
				std::fill(result.begin(), result.end(), Term{RTLIL::State::Sx});
			const std::vector<Term> initial = result;
			// Whether `result`, and the default of the last multiplexer,
			// are `initial`, which most cases leave as it is.
			bool result_is_initial = true;
			bool mux_else_is_initial = false;
			int last_mux = -1;
			std::vector<Term> changed;
			const int count = GetSize(switch_rule->cases);
			for (int i = 0; i < count; i++) {
				const int case_index = count - i - 1;
				const RTLIL::CaseRule *case_rule = switch_rule->cases[case_index];
				const std::vector<Term> *value = &initial;
				if (next_assigning != cases_that_assign.rend() && *next_assigning == case_index) {
					++next_assigning;
					changed = initial;
					tree(*case_rule, sig, changed);
					value = &changed;
				}
				const bool value_is_initial = value == &initial;
				if (last_mux >= 0 && groups[case_index] == groups[case_index + 1]) {
					// Another case of the $pmux.
					if ((value_is_initial && mux_else_is_initial) || *value == muxes[last_mux].else_value)
						continue;
					compare(*switch_rule, *case_rule);
					add_mux_inputs(last_mux, *value);
					continue;
				}
				if (case_rule->compare.empty() || (value_is_initial && result_is_initial) || *value == result ||
				    !compare(*switch_rule, *case_rule)) {
					result = *value;
					result_is_initial = value_is_initial;
					continue;
				}
				last_mux = add_mux(result);
				mux_else_is_initial = result_is_initial;
				add_mux_inputs(last_mux, *value);
				result = output_of(last_mux, sig.size());
				result_is_initial = false;
			}
		}
	}

	// How many of the inputs below `term` are `needle`, which become
	// undefined (see proc_dlatch above): where there are none, nothing
	// changes.
	int undefine_feedback(const Term &term, const RTLIL::SigBit &needle, const SigMap &sigmap)
	{
		if (term.mux < 0)
			return 0;
		const Mux &mux = muxes[term.mux];
		int count = 0;
		for (int input : mux.design_inputs_of_bit[term.index])
			if (sigmap(mux_inputs[input].term.bit) == needle) {
				count++;
				mux_inputs[input].undefined = true;
			}
		for (const Term &inner : mux.inputs_of_bit[term.index])
			count += undefine_feedback(inner, needle, sigmap);
		return count;
	}

	void lower_syncs(const SigMap &sigmap)
	{
		for (const RTLIL::SyncRule *sync : process->syncs) {
			if (sync->type == RTLIL::STi)
				continue;
			if (sync->type != RTLIL::STa) {
				for (const RTLIL::SigBit &bit : sync->signal)
					read.push_back(bit);
				for (const auto &[lhs, rhs] : sync->actions) {
					for (const RTLIL::SigBit &bit : lhs)
						driven.push_back(bit);
					for (const RTLIL::SigBit &bit : rhs)
						read.push_back(bit);
				}
			} else {
				for (const auto &[lhs, rhs] : sync->actions)
					for (int i = 0; i < std::min(lhs.size(), rhs.size()); i++) {
						const RTLIL::SigBit updated = sigmap(lhs[i]);
						auto value = result_of.find(sigmap(rhs[i]));
						if (value != result_of.end() && undefine_feedback(value->second, updated, sigmap) > 0) {
							driven.push_back(lhs[i]);
							read.push_back(rhs[i]);
						} else {
							joins.push_back({lhs[i], rhs[i]});
						}
					}
			}
			for (const RTLIL::MemWriteAction &write : sync->mem_write_actions) {
				for (const RTLIL::SigSpec *side : {&write.address, &write.data, &write.enable})
					for (const RTLIL::SigBit &bit : *side)
						read.push_back(bit);
				for (const RTLIL::SigBit &bit : sync->signal)
					read.push_back(bit);
			}
		}
	}
};

PRIVATE_NAMESPACE_END
