// A small design with a few deliberately unconnected port bits:
//   - the top bit of `data` and all of `spare` are read by nothing,
//   - `status[3:2]` is driven by nothing,
//   - the inout `pad` is tied to nothing.
module filter (
    input  wire [3:0] in,
    input  wire       enable,
    output wire [3:0] out
);
    assign out = enable ? in : 4'b0;
endmodule

module example (
    input  wire       clk,
    input  wire [7:0] data,
    input  wire [1:0] spare,
    output reg  [6:0] sum,
    output wire [3:0] status,
    inout  wire       pad
);
    wire [3:0] filtered;

    filter low (.in(data[3:0]), .enable(data[4]), .out(filtered));

    always @(posedge clk)
        sum <= filtered + data[6:5];

    assign status[1:0] = filtered[1:0];
endmodule
