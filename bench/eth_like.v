// Like an Ethernet MAC's lfsr: a local parameter that a constant function
// gives, whose loops are costly at the module's defaults, which its one
// instance does not use. A reader that elaborates the module at its
// defaults pays for them; the first command should pay for the instance's
// parameter set alone.
module lfsr #(parameter W = 64, parameter N = 256) (input [W-1:0] d, output [W-1:0] q);
  function [W-1:0] mask(input integer k);
    integer i, j;
    reg [W-1:0] s;
    begin
      s = 1;
      for (i = 0; i < N; i = i + 1)
        for (j = 0; j < W; j = j + 1)
          s = {s[W-2:0], s[W-1] ^ s[k % W]};
      mask = s;
    end
  endfunction
  localparam [W-1:0] M = mask(3);
  assign q = d ^ M;
endmodule

module top(input [7:0] d, output [7:0] q, input unused);
  lfsr #(.W(8), .N(4)) u (.d(d), .q(q));
endmodule
