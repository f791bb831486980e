// Bit numbering of port wires.
#pragma once

#include "kernel/yosys.h"

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// The HDL index of the wire's last bit, start_offset + width - 1, whatever
// upto says.
inline int64_t last_offset(const RTLIL::Wire *wire) { return int64_t(wire->start_offset) + wire->width - 1; }

// Maps bits of `wire` (offsets within the wire) to the indices of its HDL
// declaration, so that bit 0 of a wire declared [15:8] is 8 and bit 0 of one
// declared [0:7] is 7. A wire all of whose bits are given maps to the empty
// pool, which the reports show as "all". The indices are 64-bit: a wire's
// start offset and width are each 32-bit, so an index near either end of
// that range can lie past it.
inline pool<int64_t> actual_bit_offsets(RTLIL::Wire *wire, const pool<RTLIL::SigBit> &bits)
{
	pool<int64_t> offsets;
	if (bits.empty() || GetSize(bits) == wire->width)
		return offsets;
	for (const auto &bit : bits)
		offsets.insert(wire->upto ? last_offset(wire) - bit.offset : int64_t(wire->start_offset) + bit.offset);
	return offsets;
}

PRIVATE_NAMESPACE_END
