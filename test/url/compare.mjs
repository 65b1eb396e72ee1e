// Compares the native URL parser (through tavrin-url-probe) with Node's own URL on every entry of
// the corpus. Usage: node compare.mjs <probe> <corpus.txt> <known-differences.json>
//
// Corpus format: one entry per line, a JSON string (an absolute URL text) or a JSON array
// [input, base]. Blank lines and lines beginning with "#" are ignored.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

const [probe, corpusPath, knownPath] = process.argv.slice(2);
if (!probe || !corpusPath) {
  console.error('usage: node compare.mjs <probe> <corpus.txt> [known-differences.json]');
  process.exit(2);
}

const FIELDS = ['href', 'origin', 'protocol', 'username', 'password', 'host', 'hostname', 'port', 'pathname',
  'search', 'hash'];
// Every failure text the parser may give.
const ERROR_TEXTS = new Set([
  'empty host', 'invalid international domain name', 'invalid port number', 'invalid IPv4 address',
  'invalid IPv6 address', 'invalid domain character', 'relative URL without a base',
  'relative URL with a cannot-be-a-base base', 'URLs more than 4 GB are not supported',
]);

const entries = [];
readFileSync(corpusPath, 'utf8').split('\n').forEach((line, i) => {
  const t = line.trim();
  if (t === '' || t.startsWith('#')) return;
  let v;
  try { v = JSON.parse(t); } catch (e) { throw new Error(`${corpusPath}:${i + 1}: not JSON: ${e.message}`); }
  const [input, base] = Array.isArray(v) ? v : [v, undefined];
  if (typeof input !== 'string') throw new Error(`${corpusPath}:${i + 1}: input must be a string`);
  entries.push({ line: i + 1, input, base });
});
const known = knownPath ? JSON.parse(readFileSync(knownPath, 'utf8')) : [];
const keyOf = (e) => JSON.stringify(e.base === undefined ? [e.input] : [e.input, e.base]);
const knownByKey = new Map(known.map((k) => [JSON.stringify(k.entry), k]));

function nodeResult(input, base) {
  try {
    const u = base === undefined ? new URL(input) : new URL(input, base);
    const o = { ok: true };
    for (const f of FIELDS) o[f] = u[f];
    return o;
  } catch {
    return { ok: false };
  }
}

const stdin = entries.map((e) => JSON.stringify(e.base === undefined ? [e.input] : [e.input, e.base])).join('\n') + '\n';
const run = spawnSync(probe, [], { input: stdin, encoding: 'utf8', maxBuffer: 1 << 28 });
if (run.status !== 0) {
  console.error(`probe failed (status ${run.status}, signal ${run.signal}):\n${run.stderr}`);
  process.exit(1);
}
const lines = run.stdout.split('\n').filter((l) => l !== '');
if (lines.length !== entries.length) {
  console.error(`probe answered ${lines.length} lines for ${entries.length} entries`);
  process.exit(1);
}

let failures = 0;
let knownSeen = 0;
const seenKnown = new Set();
entries.forEach((e, i) => {
  const ours = JSON.parse(lines[i]);
  const ref = nodeResult(e.input, e.base);
  const diffs = [];
  if (ours.ok !== ref.ok) {
    diffs.push(`ok: ours ${ours.ok}${ours.ok ? '' : ` (${ours.error})`}, node ${ref.ok}`);
  } else if (ours.ok) {
    for (const f of FIELDS) if (ours[f] !== ref[f]) diffs.push(`${f}: ours ${JSON.stringify(ours[f])}, node ${JSON.stringify(ref[f])}`);
  }
  if (!ours.ok && !ERROR_TEXTS.has(ours.error) && !String(ours.error).startsWith('base: ')) {
    diffs.push(`unknown failure text ${JSON.stringify(ours.error)}`);
  }
  const k = knownByKey.get(keyOf(e));
  if (k) {
    seenKnown.add(keyOf(e));
    if (diffs.length === 0) {
      console.error(`line ${e.line}: listed as a known difference but now agrees: ${keyOf(e)}`);
      failures++;
    } else {
      knownSeen++;
    }
    return;
  }
  if (diffs.length) {
    failures++;
    console.error(`line ${e.line}: ${keyOf(e)}\n  ${diffs.join('\n  ')}`);
  }
});
for (const k of knownByKey.keys()) {
  if (!seenKnown.has(k)) {
    console.error(`known difference not in the corpus: ${k}`);
    failures++;
  }
}
console.log(`${entries.length} entries, ${failures} disagreements, ${knownSeen} known differences (node ${process.version}, ICU ${process.versions.icu})`);
process.exit(failures ? 1 : 0);
