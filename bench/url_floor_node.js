// The URL benchmark's second floor: the WHATWG URL parser inside Node.js, run on the same
// addresses. Reads the sets from the JSON file named on the command line, then answers each line
// naming a set with the nanoseconds of one pass of `new URL(input, base).href` over it and of one
// pass of the same loop with a trivial body (the loop's own cost, for the caller to subtract).
'use strict';
const fs = require('fs');
const readline = require('readline');

// Failures throw; without stack traces a throw costs little more than a return.
Error.stackTraceLimit = 0;

const sets = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));

function parseAll(cases) {
  let total = 0;
  for (let k = 0; k < cases.length; ++k) {
    const input = cases[k][0];
    const base = cases[k][1];
    try {
      total += (base === '' ? new URL(input) : new URL(input, base)).href.length + 1;
    } catch (e) {
      total += 0;
    }
  }
  return total;
}

function loopAll(cases) {
  let total = 0;
  for (let k = 0; k < cases.length; ++k) {
    const input = cases[k][0];
    const base = cases[k][1];
    try {
      total += (base === '' ? input.length : input.length + base.length) + 1;
    } catch (e) {
      total += 0;
    }
  }
  return total;
}

let sink = 0;
function nanoseconds(f, cases) {
  const start = process.hrtime.bigint();
  sink += f(cases);
  return process.hrtime.bigint() - start;
}

// Warm up: let the engine optimize both loops before the first measured pass.
for (const name of Object.keys(sets)) {
  for (let i = 0; i < 20; ++i) {
    sink += parseAll(sets[name]);
    sink += loopAll(sets[name]);
  }
}
process.stdout.write('ready\n');

readline.createInterface({ input: process.stdin }).on('line', (name) => {
  const cases = sets[name];
  if (!cases) {
    process.stdout.write('unknown\n');
    return;
  }
  const parse = nanoseconds(parseAll, cases);
  const loop = nanoseconds(loopAll, cases);
  process.stdout.write(`${parse} ${loop} ${sink & 1}\n`);
});
