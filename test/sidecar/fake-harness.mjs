// Stand-in for the agent harness server: listens on HARNESS_HOST:HARNESS_HTTP_PORT and answers
// every request the way FAKE_BEHAVIOUR says:
//   healthy        a JSON body whose "app" is "zarnobot"
//   other-app      a JSON body whose "app" is "platform-echo"
//   no-blank-line  headers and body without the blank line between them
//   not-json       a body that is not JSON
// The body also reports the working directory and the four sidecar variables, so that tests can
// check what the server was given. Its pid goes to $FAKE_STATE_DIR/server.pids; with
// FAKE_STDERR_BYTES it first writes that many bytes to standard error.
import { appendFileSync, writeSync } from 'node:fs';
import net from 'node:net';
import { join } from 'node:path';

const behaviour = process.env.FAKE_BEHAVIOUR ?? 'healthy';
if (process.env.FAKE_STATE_DIR) appendFileSync(join(process.env.FAKE_STATE_DIR, 'server.pids'), `${process.pid}\n`);

// Written synchronously before listening: if nobody drains the pipe, we never get to listen.
const noise = Buffer.alloc(Number(process.env.FAKE_STDERR_BYTES ?? 0), 'x');
for (let off = 0; off < noise.length;) {
  try {
    off += writeSync(2, noise, off);
  } catch (e) {
    if (e.code !== 'EAGAIN') throw e;
  }
}

const body = () => {
  const env = {};
  for (const k of ['HARNESS_HOST', 'HARNESS_HTTP_PORT', 'ZNB_HOST', 'ZNB_PORT']) env[k] = process.env[k] ?? null;
  const app = behaviour === 'other-app' ? 'platform-echo' : 'zarnobot';
  return JSON.stringify({ app, cwd: process.cwd(), env });
};

const server = net.createServer((socket) => {
  let request = '';
  socket.on('data', (d) => {
    request += d;
    if (!request.includes('\r\n\r\n')) return;
    const b = behaviour === 'not-json' ? 'app=zarnobot' : body();
    const head = `HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(b)}\r\nConnection: close\r\n`;
    socket.end(behaviour === 'no-blank-line' ? head + b : head + '\r\n' + b);
  });
  socket.on('error', () => {});
});
server.listen(Number(process.env.HARNESS_HTTP_PORT), process.env.HARNESS_HOST);
