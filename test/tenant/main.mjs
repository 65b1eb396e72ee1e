#!/usr/bin/env node
// Runs a tenant host: node main.mjs [--control-port N] [--port N]
// Prints one JSON line when ready: {"ready":true,"control":"http://127.0.0.1:N","tenant":{...}}
// ("tenant" only with --port: a tenant on that port, e.g. 3000 for the page's default relay).
// Ends on SIGTERM, SIGINT or when standard input closes.
import { startTenantHost } from './index.mjs';

function parse(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      const v = Number(argv[++i]);
      if (!Number.isInteger(v) || v < 0 || v > 65535) throw new Error(`${a} needs a port number`);
      return v;
    };
    if (a === '--control-port') options.controlPort = value();
    else if (a === '--port') options.port = value();
    else if (a === '--help' || a === '-h') options.help = true;
    else throw new Error(`unknown argument ${a}`);
  }
  return options;
}

let options;
try {
  options = parse(process.argv.slice(2));
} catch (error) {
  console.error(`tenant: ${error.message}\nusage: node main.mjs [--control-port N] [--port N]`);
  process.exit(2);
}
if (options.help) {
  console.log('usage: node main.mjs [--control-port N] [--port N]');
  process.exit(0);
}

const host = await startTenantHost({ controlPort: options.controlPort ?? 0 });
const ready = { ready: true, control: host.url };
if (options.port !== undefined) ready.tenant = await host.createTenant({ port: options.port }).then(({ call, close, ...info }) => info);
console.log(JSON.stringify(ready, (key, value) => (typeof value === 'function' ? undefined : value)));

let ending = false;
async function end() {
  if (ending) return;
  ending = true;
  await host.close();
  process.exit(0);
}
process.on('SIGTERM', end);
process.on('SIGINT', end);
process.stdin.on('end', end);
process.stdin.on('close', end);
process.stdin.resume();
