// A small loopback HTTP server with the routes the native HTTP tests need.
import http from 'node:http';

// Piece i of /events/burst: 1 KiB of event-stream text.
export const burstPiece = (i) => `data: ${String(i).padStart(6, '0')} ${'b'.repeat(1009)}\n\n`;

export async function startServer() {
  const hangs = new Set();
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => route(req, res, url, Buffer.concat(chunks)));
  });
  const sseClients = new Set();
  function route(req, res, url, body) {
    const p = url.pathname;
    if (p === '/api/echo') {
      res.setHeader('Content-Type', 'application/json');
      res.end(JSON.stringify({ method: req.method, headers: req.rawHeaders, body: body.toString('base64') }));
    } else if (p === '/api/target') {
      res.end(req.url);
    } else if (p === '/api/text') {
      res.setHeader('Content-Type', 'text/plain; charset=utf-8');
      res.end('héllo');
    } else if (p === '/api/bytes') {
      res.setHeader('Content-Type', 'application/octet-stream');
      res.end(Buffer.from([0, 1, 2, 0xff, 0xfe, 0x80]));
    } else if (p === '/api/invalid-utf8') {
      res.end(Buffer.from([0x61, 0xff, 0x62, 0xe2, 0x82]));
    } else if (p === '/api/empty') {
      res.end();
    } else if (p === '/api/status') {
      res.statusCode = Number(url.searchParams.get('code'));
      res.end('status ' + res.statusCode);
    } else if (p === '/api/odd-type') {
      res.setHeader('Content-Type', Buffer.from('text/plain; x=\u00e9', 'latin1').toString('latin1'));
      res.end('x');
    } else if (p === '/api/no-type') {
      res.removeHeader('Content-Type');
      res.end('x');
    } else if (p === '/api/redirect') {
      res.statusCode = Number(url.searchParams.get('code') ?? 302);
      res.setHeader('Location', url.searchParams.get('to'));
      res.end('moved');
    } else if (p === '/api/loop') {
      res.statusCode = 302;
      res.setHeader('Location', '/api/loop?n=' + (Number(url.searchParams.get('n') ?? 0) + 1));
      res.end();
    } else if (p === '/api/hang') {
      hangs.add(res);
    } else if (p === '/api/stall-body') {
      res.writeHead(200, { 'Content-Type': 'text/plain' });
      res.write('partial');
      hangs.add(res);
    } else if (p === '/events/stream') {
      // Pieces separated by a pause so that each arrives on its own; ?end=1 ends the body.
      res.writeHead(200, { 'Content-Type': 'text/event-stream' });
      const pieces = (url.searchParams.get('pieces') ?? '').split(',').filter(Boolean).map((h) => Buffer.from(h, 'hex'));
      let i = 0;
      const next = () => {
        if (i < pieces.length) {
          res.write(pieces[i++]);
          setTimeout(next, 60);
        } else if (url.searchParams.get('end') === '1') {
          res.end();
        } else {
          sseClients.add(res);
        }
      };
      next();
    } else if (p === '/events/burst') {
      // ?n=N pieces of 1 KiB, each a chunk of its own, written together in one go; then the end.
      res.writeHead(200, { 'Content-Type': 'text/event-stream' });
      res.socket.cork();
      for (let i = 0; i < Number(url.searchParams.get('n')); i++) res.write(burstPiece(i));
      res.socket.uncork();
      res.end();
    } else if (p === '/events/slow-head') {
      // ?code=N answers with that status and no stream.
      const code = Number(url.searchParams.get('code') ?? 200);
      setTimeout(() => {
        res.writeHead(code);
        if (code !== 200) return res.end('refused');
        res.write('late');
        sseClients.add(res);
      }, Number(url.searchParams.get('ms') ?? 500));
    } else {
      res.statusCode = 404;
      res.end('not found');
    }
  }
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const port = server.address().port;
  return {
    port,
    base: `http://127.0.0.1:${port}`,
    async close() {
      for (const r of [...hangs, ...sseClients]) r.destroy();
      server.closeAllConnections?.();
      await new Promise((r) => server.close(r));
    },
  };
}

// A raw TCP server that answers every request with its own request line and header block, for what
// Node's HTTP parser would refuse (lower-case methods, for one).
import net from 'node:net';
export async function startRawEcho() {
  const server = net.createServer((sock) => {
    let buf = '';
    sock.on('data', (d) => {
      buf += d.toString('latin1');
      const end = buf.indexOf('\r\n\r\n');
      if (end < 0) return;
      const head = buf.slice(0, end);
      sock.end(`HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: ${Buffer.byteLength(head, 'latin1')}\r\nConnection: close\r\n\r\n${head}`, 'latin1');
    });
    sock.on('error', () => {});
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { base: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

export const hex = (s) => Buffer.from(s, 'utf8').toString('hex');
