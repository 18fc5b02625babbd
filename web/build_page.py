"""Puts the page's folder together: the page, the terminal widget from
node_modules, the module's code as a script and the sample data file.

A page opened from file:// may load scripts but not fetch files, so the
module's code (mnk.wasm) and the sample travel inside scripts: the code
compressed (the page inflates it with the browser's DecompressionStream),
then base64."""
import argparse
import base64
import json
import os
import shutil
import zlib

parser = argparse.ArgumentParser()
parser.add_argument("--wasm", required=True)
parser.add_argument("--source", required=True)
parser.add_argument("--sample", required=True)
parser.add_argument("--out", required=True)
args = parser.parse_args()

for name in ("index.html", "page.js", "page.css"):
    shutil.copyfile(os.path.join(args.source, name), os.path.join(args.out, name))
xterm = os.path.join(args.source, "node_modules", "@xterm", "xterm")
shutil.copyfile(os.path.join(xterm, "lib", "xterm.js"), os.path.join(args.out, "xterm.js"))
shutil.copyfile(os.path.join(xterm, "css", "xterm.css"), os.path.join(args.out, "xterm.css"))

with open(args.wasm, "rb") as f:
    code = f.read()
packer = zlib.compressobj(9, zlib.DEFLATED, -15)  # raw deflate
packed = packer.compress(code) + packer.flush()
with open(os.path.join(args.out, "mnk-code.js"), "w") as f:
    f.write("// The module's code (raw deflate, base64), compiled as soon as it is here:\n"
            "// window.mnkCode is the promise of the compiled module.\n")
    # The browser decodes a data: address off the page's thread.
    f.write("window.mnkCode = fetch('data:application/octet-stream;base64,%s')\n"
            "  .then(function(response) {\n"
            "    const code = response.body.pipeThrough(new DecompressionStream('deflate-raw'));\n"
            "    return new Response(code).arrayBuffer();\n"
            "  })\n"
            "  .then(WebAssembly.compile);\n" % base64.b64encode(packed).decode())

os.makedirs(os.path.join(args.out, "data"), exist_ok=True)
shutil.copyfile(args.sample, os.path.join(args.out, "data", os.path.basename(args.sample)))
with open(args.sample, "rb") as f:
    sample = f.read()
with open(os.path.join(args.out, "sample.js"), "w") as f:
    f.write("// data/%s, the data file a run starts with.\n" % os.path.basename(args.sample))
    f.write("window.mnkSample = %s;\n" % json.dumps(sample.decode("utf-8", "replace")))
