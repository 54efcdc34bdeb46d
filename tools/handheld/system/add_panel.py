#!/usr/bin/env python3
"""add_panel.py: reads the vexpress-a9 device tree source (dtc's output) on stdin and writes it
with a 320 x 240 DPI panel (16 bits per pixel) on the CoreTile's CLCD controller (clcd@10020000), the one QEMU
shows: the stock tree has none this kernel's CLCD driver takes, so it would have no screen."""
import re
import sys

dts = sys.stdin.read()
start = dts.index("clcd@10020000 {")
end = dts.index("};\n\t};\n", start)
node = dts[start:end]
clcd_endpoint = re.search(r"phandle = <(0x[0-9a-f]+)>;", node).group(1)
panel_endpoint = "0xfff0"
node = re.sub(r"remote-endpoint = <0x[0-9a-f]+>;", "remote-endpoint = <%s>;" % panel_endpoint, node)
# A handheld's controller has the memory bandwidth for 16 bits per pixel at this size, not 32
# (the driver divides it by the 6.4 MHz pixel clock), so it picks 16 as on the device.
node = re.sub(r"max-memory-bandwidth = <0x[0-9a-f]+>;", "max-memory-bandwidth = <20000000>;", node)
dts = dts[:start] + node + dts[end:]
panel = """
\tqb-panel {
\t\tcompatible = "panel-dpi";
\t\tpanel-timing {
\t\t\tclock-frequency = <6400000>;
\t\t\thactive = <320>;
\t\t\tvactive = <240>;
\t\t\thfront-porch = <20>;
\t\t\thback-porch = <38>;
\t\t\thsync-len = <30>;
\t\t\tvfront-porch = <4>;
\t\t\tvback-porch = <15>;
\t\t\tvsync-len = <3>;
\t\t};
\t\tport {
\t\t\tendpoint {
\t\t\t\tremote-endpoint = <%s>;
\t\t\t\tphandle = <%s>;
\t\t\t};
\t\t};
\t};
""" % (clcd_endpoint, panel_endpoint)
# The panel goes at the end of the root node.
last = dts.rstrip().rindex("};")
sys.stdout.write(dts[:last] + panel.lstrip("\n") + dts[last:])
