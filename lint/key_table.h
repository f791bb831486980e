// Tables by text for the look-ups that the program makes for every finding
// (its baseline entry, its module, its file).
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {
namespace lint {

// Values by text keys that the caller keeps: the keys' texts must outlast
// the table. The keys and values lie in the order added; the index is an
// array of slots, probed in turn from the key's hash, each with the top of
// the hash and the place of its key. It takes 8 bytes a slot, so that the
// index of a large baseline stays in the processor's cache: a look-up of a
// key that is not there reads its slot alone (the tops differ), one of a key
// that is there the slot, the key's view and its text. std::unordered_map
// reads a bucket and a node (scattered) before that; on a report of 36 000
// ports those reads were a fifth of the program's time, by its profile.
template <typename Value> class KeyTable {
public:
	// The value of `key`, or null.
	const Value *find(std::string_view key) const
	{
		if (items.empty())
			return nullptr;
		const uint64_t slot = slots[slot_of(key, std::hash<std::string_view>()(key))];
		return slot == 0 ? nullptr : &items[uint32_t(slot) - 1].value;
	}

	// The value of `key`, which is `value` where the table did not hold the
	// key (the first value added for a key stays).
	const Value &add(std::string_view key, Value value)
	{
		if (4 * (items.size() + 1) > 3 * slots.size())
			grow();
		const uint64_t hash = std::hash<std::string_view>()(key);
		uint64_t &slot = slots[slot_of(key, hash)];
		if (slot == 0) {
			items.push_back({key, std::move(value), hash});
			slot = tagged(hash, items.size());
		}
		return items[uint32_t(slot) - 1].value;
	}

	bool empty() const { return items.empty(); }

private:
	struct Item {
		std::string_view key;
		Value value;
		uint64_t hash;
	};
	std::vector<Item> items;
	// A power of two of them, at most three quarters used: 0 where free,
	// else the top 32 bits of the key's hash over the key's place from 1.
	std::vector<uint64_t> slots;

	size_t mask() const { return slots.size() - 1; }

	// A slot: the top 32 bits of `hash` over `place`.
	static uint64_t tagged(uint64_t hash, size_t place) { return hash >> 32 << 32 | place; }

	// The slot of `key` (whose hash is `hash`), or the free one where it
	// would go.
	size_t slot_of(std::string_view key, uint64_t hash) const
	{
		for (size_t i = hash & mask();; i = (i + 1) & mask()) {
			const uint64_t slot = slots[i];
			if (slot == 0 || (slot >> 32 == hash >> 32 && items[uint32_t(slot) - 1].key == key))
				return i;
		}
	}

	void grow()
	{
		slots.assign(std::max<size_t>(16, 2 * slots.size()), 0);
		for (size_t place = 0; place < items.size(); place++)
			slots[slot_of(items[place].key, items[place].hash)] = tagged(items[place].hash, place + 1);
	}
};

// Texts numbered from 0 in the order in which they first come. Those asked
// for come in runs (a module's ports one after the other, mostly from one
// file): the last one is at hand without a look-up.
class TextNumbers {
public:
	size_t number_of(std::string_view text)
	{
		if (last < texts.size() && texts[last] == text)
			return last;
		const size_t *number = numbers.find(text);
		if (number == nullptr) {
			texts.emplace_back(text);
			number = &numbers.add(texts.back(), texts.size() - 1);
		}
		return last = *number;
	}

	size_t size() const { return texts.size(); }

private:
	std::deque<std::string> texts; // by number; the keys of `numbers`
	KeyTable<size_t> numbers;
	size_t last = SIZE_MAX;
};

} // namespace lint
} // namespace
