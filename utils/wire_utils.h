// Bit numbering of port wires.
#pragma once

#include "kernel/yosys.h"

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// Maps bits of `wire` (offsets within the wire) to the indices of its HDL
// declaration, so that bit 0 of a wire declared [15:8] is 8 and bit 0 of one
// declared [0:7] is 7. A wire all of whose bits are given maps to the empty
// pool, which the reports show as "all".
inline pool<int> actual_bit_offsets(RTLIL::Wire *wire, pool<RTLIL::SigBit> bits)
{
	pool<int> offsets;
	if (bits.empty() || GetSize(bits) == wire->width)
		return offsets;
	for (const auto &bit : bits)
		offsets.insert(wire->upto ? wire->start_offset + wire->width - 1 - bit.offset : wire->start_offset + bit.offset);
	return offsets;
}

PRIVATE_NAMESPACE_END
