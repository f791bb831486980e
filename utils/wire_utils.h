// Bit numbering of port wires.
#pragma once

#include "kernel/yosys.h"

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// The HDL index of the wire's last bit, start_offset + width - 1, whatever
// upto says.
inline int64_t last_offset(const RTLIL::Wire *wire) { return int64_t(wire->start_offset) + wire->width - 1; }

// The HDL index of the bit of `wire` at `offset` within the wire: bit 0 of
// a wire declared [15:8] is 8, of one declared [0:7] is 7. 64-bit: a wire's
// start offset and width are each 32-bit, so an index near either end of
// that range can lie past it.
inline int64_t hdl_index(const RTLIL::Wire *wire, int offset)
{
	return wire->upto ? last_offset(wire) - offset : int64_t(wire->start_offset) + offset;
}

// Maps bits of `wire` (offsets within the wire) to the indices of its HDL
// declaration (hdl_index). A wire all of whose bits are given maps to the
// empty pool, which the reports show as "all".
inline pool<int64_t> actual_bit_offsets(RTLIL::Wire *wire, const pool<RTLIL::SigBit> &bits)
{
	pool<int64_t> offsets;
	if (bits.empty() || GetSize(bits) == wire->width)
		return offsets;
	for (const auto &bit : bits)
		offsets.insert(hdl_index(wire, bit.offset));
	return offsets;
}

PRIVATE_NAMESPACE_END
