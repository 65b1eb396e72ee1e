// Drives tavrin-headless over its JSON-lines protocol. Shared by the native end-to-end tests.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const HEADLESS = process.env.TAVRIN_HEADLESS;

// `command`: the program to run, or a wrapper and its arguments that end with the program.
export function startHeadless({ args = [], env = {}, dataDir, command = [HEADLESS] } = {}) {
  if (!HEADLESS) throw new Error('TAVRIN_HEADLESS is not set');
  const ownDir = dataDir ? null : mkdtempSync(join(tmpdir(), 'tavrin-headless-'));
  const dir = dataDir ?? join(ownDir, 'data');
  const child = spawn(command[0], [...command.slice(1), '--data-dir', dir, ...args], {
    env: { ...process.env, PLATFORM_SKIP_HARNESS_SPAWN: '1', ...env },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const pending = new Map();
  const events = [];
  const eventWaiters = [];
  let stderr = '';
  let nextId = 1;
  let corked = false;
  child.stderr.on('data', (d) => {
    stderr += d;
    if (process.env.TAVRIN_DEBUG) process.stderr.write(d);
  });
  // Lines split by hand: readline's per-line machinery costs more than the parse of a short line,
  // and the benchmarks read hundreds of thousands of them.
  const onLine = (line) => {
    const msg = JSON.parse(line);
    if ('event' in msg) {
      events.push(msg);
      if (eventWaiters.length) for (const w of [...eventWaiters]) w();
      return;
    }
    const p = pending.get(msg.id);
    // How many events came out before this reply (not enumerable: replies compare as before).
    Object.defineProperty(msg, 'eventsBefore', { value: events.length });
    if (p) { pending.delete(msg.id); p(msg); }
  };
  let rest = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (text) => {
    let at = 0;
    for (let nl = text.indexOf('\n'); nl >= 0; nl = text.indexOf('\n', at)) {
      const line = rest + text.slice(at, nl);
      rest = '';
      at = nl + 1;
      if (line) onLine(line);
    }
    rest += text.slice(at);
  });
  child.stdout.on('end', () => { if (rest) onLine(rest); rest = ''; });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return {
    child, events, dataDir: dir,
    get stderr() { return stderr; },
    // Resolves with the raw reply {id, ok} or {id, err}.
    request(cmd, args = {}) {
      const id = nextId++;
      // The requests of one tick leave in one write.
      if (!corked) {
        corked = true;
        child.stdin.cork();
        process.nextTick(() => { corked = false; child.stdin.uncork(); });
      }
      child.stdin.write(JSON.stringify({ id, cmd, args }) + '\n');
      return new Promise((resolve) => pending.set(id, resolve));
    },
    async invoke(cmd, args = {}) {
      const r = await this.request(cmd, args);
      if ('err' in r) throw r.err;
      return r.ok;
    },
    // Waits until `pred(events)` holds.
    waitFor(pred, timeoutMs = 10000) {
      return new Promise((resolve, reject) => {
        const check = () => {
          const v = pred(events);
          if (v) { eventWaiters.splice(eventWaiters.indexOf(check), 1); clearTimeout(t); resolve(v); }
        };
        const t = setTimeout(() => { eventWaiters.splice(eventWaiters.indexOf(check), 1); reject(new Error('timed out waiting for events; have ' + JSON.stringify(events))); }, timeoutMs);
        eventWaiters.push(check);
        check();
      });
    },
    async close() {
      child.stdin.end();
      const code = await exited;
      if (ownDir) rmSync(ownDir, { recursive: true, force: true });
      return code;
    },
  };
}
