// The event-stream server of the desktop flood check. GET /events/flood answers COUNT numbered
// pieces of 1 KiB, written as fast as the client takes them; meanwhile the resident memory of the
// program (its pid is read from PID_FILE when the request comes) and of its web process is
// sampled every 50 ms. When the stream has ended, one JSON line reports what was seen: the
// memory at the request (base) and the samples [time, program, web process, pieces sent].
//
//   node flood-server.mjs PID_FILE [COUNT]      first line out: {"port": N}
import { readFileSync, readdirSync } from 'node:fs';
import http from 'node:http';

const [pidFile, countArg] = process.argv.slice(2);
const COUNT = Number(countArg ?? 32768);
const PIECE = 1024;
const piece = (i) => {
  const head = `data: ${String(i).padStart(8, '0')} `;
  return head + 'x'.repeat(PIECE - head.length - 2) + '\n\n';
};

const rss = (pid) => {
  try {
    return Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
  } catch {
    return 0;
  }
};
const children = (pid) => {
  const out = [];
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    try {
      out.push(...readFileSync(`/proc/${pid}/task/${tid}/children`, 'utf8').split(' ').filter(Boolean).map(Number));
    } catch { /* gone */ }
  }
  return out;
};
const webProcess = (pid) => {
  for (const c of children(pid)) {
    try {
      if (readFileSync(`/proc/${c}/comm`, 'utf8').startsWith('WebKitWebProces')) return c;
    } catch { /* gone */ }
  }
  return null;
};

const server = http.createServer((req, res) => {
  if (!req.url.startsWith('/events/flood')) {
    res.statusCode = 404;
    return res.end();
  }
  const pid = Number(readFileSync(pidFile, 'utf8'));
  const web = webProcess(pid);
  const report = { sent: 0, baseMain: rss(pid), baseWeb: web ? rss(web) : 0, samples: [], longestHoldMs: 0 };
  const sample = () => report.samples.push([Date.now(), rss(pid), web ? rss(web) : 0, report.sent]);
  sample();
  const sampler = setInterval(sample, 50);
  res.writeHead(200, { 'Content-Type': 'text/event-stream' });
  let i = 0;
  const pump = () => {
    while (i < COUNT) {
      const ok = res.write(piece(i++));
      report.sent = i;
      if (!ok) {
        const held = Date.now();
        res.once('drain', () => {
          report.longestHoldMs = Math.max(report.longestHoldMs, Date.now() - held);
          pump();
        });
        return;
      }
    }
    res.end();
    report.finishedAt = Date.now();
    sample();
    clearInterval(sampler);
    console.log(JSON.stringify(report));
  };
  pump();
});
server.listen(0, '127.0.0.1', () => console.log(JSON.stringify({ port: server.address().port })));
