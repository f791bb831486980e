// When a port bit counts as connected: the one statement of the rules, which
// the analysis applies (unconnected_bits.h) and by which the port-net index
// tells when a net's answer can no longer change (port_net_index.h).
#pragma once

#include "kernel/yosys.h"

PRIVATE_NAMESPACE_BEGIN
USING_YOSYS_NAMESPACE

// What a port bit's net can be known to hold.
enum NetFact : uint8_t {
	DRIVEN = 1,       // a cell output drives it
	CONSUMED = 2,     // a cell input reads it
	HOLDS_INPUT = 4,  // it holds a bit of a module input (an inout too)
	HOLDS_OUTPUT = 8, // it holds a bit of a module output (an inout too)
	// a constant drives it: noted only where nets are built without
	// constants (see facts_that_connect_once_flattened); elsewhere such a
	// net is the constant itself
	TIED_TO_CONSTANT = 128,
};

enum class PortDirection : uint8_t { INPUT, OUTPUT, INOUT };

inline PortDirection direction_of(const RTLIL::Wire *port_wire)
{
	if (port_wire->port_input && port_wire->port_output)
		return PortDirection::INOUT;
	return port_wire->port_input ? PortDirection::INPUT : PortDirection::OUTPUT;
}

// A port bit is connected when its net holds one of these facts:
//   an input bit when a cell reads it or it reaches an output;
//   an output bit when a cell drives it or an input feeds it;
//   an inout bit when a cell reads or drives it.
constexpr uint8_t facts_that_connect(PortDirection direction)
{
	switch (direction) {
	case PortDirection::INPUT:
		return CONSUMED | HOLDS_OUTPUT;
	case PortDirection::OUTPUT:
		return DRIVEN | HOLDS_INPUT;
	case PortDirection::INOUT:
		return DRIVEN | CONSUMED;
	}
	return 0;
}

// ...or when a constant drives its net, for an output or an inout bit; and
// an inout bit also when its net holds another selected port bit of the
// module (the inout already holds an input and an output of its own).
constexpr bool constant_connects(PortDirection direction) { return direction != PortDirection::INPUT; }

// The port of an instance, in the flattened design that holds it, is
// connected by the same rules, where the module's ports are those of the
// design's top (its bounds) and a constant is a driver of the net that it is
// tied to, not a net of its own that would join every port tied to it:
//   an input bit when a cell reads it or it reaches an output of the top;
//   an output bit when a cell or a constant drives it or an input of the top
//   feeds it;
//   an inout bit when a cell reads or drives it, a constant drives it or it
//   reaches a port of the top.
constexpr uint8_t facts_that_connect_once_flattened(PortDirection direction)
{
	switch (direction) {
	case PortDirection::INPUT:
		return CONSUMED | HOLDS_OUTPUT;
	case PortDirection::OUTPUT:
		return DRIVEN | HOLDS_INPUT | TIED_TO_CONSTANT;
	case PortDirection::INOUT:
		return DRIVEN | CONSUMED | TIED_TO_CONSTANT | HOLDS_INPUT | HOLDS_OUTPUT;
	}
	return 0;
}

PRIVATE_NAMESPACE_END
