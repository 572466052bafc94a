// The npm package image-size on every file of a list, for the measuring
// figures of scripts/bench.sh (which installs the package in its own folder
// and puts it on NODE_PATH). Prints "NAME WIDTH HEIGHT" per file at the end.
//   node bench_image_size.js LISTFILE
"use strict";
const fs = require("fs");
const imageSize = require("image-size");
const sizeOf = imageSize.imageSize || imageSize;
const files = fs.readFileSync(process.argv[2], "utf8").split("\n").filter((f) => f);
const out = [];
let status = 0;
for (const f of files) {
  try {
    const d = sizeOf(f);
    const turned = d.orientation >= 5 && d.orientation <= 8;
    out.push(f + " " + (turned ? d.height : d.width) + " " + (turned ? d.width : d.height));
  } catch (e) {
    status = 1;
  }
}
process.stdout.write(out.join("\n") + "\n");
process.exitCode = status;
