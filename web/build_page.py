"""Puts the page's folder together: the page, the terminal widget from
node_modules, the module's glue and its code as a script, and the sample
data file. The folder holds what the page loads and nothing else.

A page opened from file:// may load scripts but not fetch files, and a
page under a strict Content-Security-Policy may fetch no data: address, so
the module's code (mnk.wasm) and the sample travel inside scripts: the code
compressed (the page inflates it with the browser's DecompressionStream),
then base64."""
import argparse
import base64
import json
import os
import shutil
import zlib

PAGE_FILES = ("index.html", "page.js", "page.css", "adopted_styles.js", "favicon.svg")

parser = argparse.ArgumentParser()
parser.add_argument("--module", required=True, help="the folder of the linked mnk.js and mnk.wasm")
parser.add_argument("--source", required=True)
parser.add_argument("--sample", required=True)
parser.add_argument("--out", required=True)
args = parser.parse_args()

os.makedirs(args.out, exist_ok=True)
for name in PAGE_FILES:
    shutil.copyfile(os.path.join(args.source, name), os.path.join(args.out, name))
shutil.copyfile(os.path.join(args.module, "mnk.js"), os.path.join(args.out, "mnk.js"))
stale = os.path.join(args.out, "mnk.wasm")  # where an older build linked it
if os.path.exists(stale):
    os.remove(stale)
xterm = os.path.join(args.source, "node_modules", "@xterm", "xterm")
shutil.copyfile(os.path.join(xterm, "lib", "xterm.js"), os.path.join(args.out, "xterm.js"))
shutil.copyfile(os.path.join(xterm, "css", "xterm.css"), os.path.join(args.out, "xterm.css"))

with open(os.path.join(args.module, "mnk.wasm"), "rb") as f:
    code = f.read()
packer = zlib.compressobj(9, zlib.DEFLATED, -15)  # raw deflate
packed = packer.compress(code) + packer.flush()
with open(os.path.join(args.out, "mnk-code.js"), "w") as f:
    f.write("// The module's code (raw deflate, base64), compiled as soon as it is here:\n"
            "// window.mnkCode is the promise of the compiled module.\n"
            "window.mnkCode = Promise.resolve('%s').then(function(text) {\n"
            "  let bytes;\n"
            "  if (Uint8Array.fromBase64) {\n"
            "    bytes = Uint8Array.fromBase64(text);\n"
            "  } else {\n"
            "    const binary = atob(text);\n"
            "    bytes = new Uint8Array(binary.length);\n"
            "    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);\n"
            "  }\n"
            "  const code = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));\n"
            "  return new Response(code).arrayBuffer();\n"
            "}).then(WebAssembly.compile);\n" % base64.b64encode(packed).decode())

os.makedirs(os.path.join(args.out, "data"), exist_ok=True)
shutil.copyfile(args.sample, os.path.join(args.out, "data", os.path.basename(args.sample)))
with open(args.sample, "rb") as f:
    sample = f.read()
with open(os.path.join(args.out, "sample.js"), "w") as f:
    f.write("// data/%s, the data file a run starts with.\n" % os.path.basename(args.sample))
    f.write("window.mnkSample = %s;\n" % json.dumps(sample.decode("utf-8", "replace")))
