// Drives a native probe program that answers JSON lines on stdin with JSON lines on stdout.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

export function startProbe(envVar) {
  const path = process.env[envVar];
  if (!path) throw new Error(`${envVar} is not set (run the peer tests through ctest)`);
  const child = spawn(path, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const waiting = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    const next = waiting.shift();
    if (next) next.resolve(JSON.parse(line));
  });
  child.on('exit', (code) => {
    for (const w of waiting.splice(0)) w.reject(new Error(`probe exited with ${code}`));
  });
  return {
    // Sends one request; resolves with the whole answer object.
    raw(request) {
      return new Promise((resolve, reject) => {
        waiting.push({ resolve, reject });
        child.stdin.write(JSON.stringify(request) + '\n');
      });
    },
    // Sends one request and resolves with the answer, failing when the probe reports an error.
    async call(request) {
      const answer = await this.raw(request);
      if (!answer.ok) throw new Error(`${request.op}: ${answer.error}`);
      return answer;
    },
    close() {
      child.stdin.end();
    },
  };
}
