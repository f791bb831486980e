// The source files that findings name, each known by a number from the
// first finding that names it: what the program works out of a file (how
// messages show its path, its waivers, its place in the order of messages)
// it works out once and keeps by that number, in a table that it indexes.
#pragma once

#include "lint/key_table.h"

#include <vector>

namespace {
namespace lint {

struct SourceFiles {
	// The number of the file at `path`, from 0.
	size_t id_of(const std::string &path) { return numbers.number_of(path); }

private:
	TextNumbers numbers;
};

// What is worked out of each file, by its number; `T{}` until it is.
template <typename T> struct ByFile {
	std::vector<T> values;

	T &operator[](size_t id)
	{
		if (id >= values.size())
			values.resize(id + 1);
		return values[id];
	}
};

} // namespace lint
} // namespace
