// HTTP on the relay's origin: every request is logged with its headers and body, scripted answers
// come first, then the CORS preflight, then the route table (relay information, liveness, media,
// the update host, the community's services); anything else is a 404 naming the path. An answer
// is {status, headers, body}; `cutAfter` ends the connection after that many bytes of the body,
// `destroy` drops it unanswered, `hold(res)` keeps it unanswered, `stream(res)` writes the body
// over time after the head, and `noCors` leaves out the CORS headers. A route's `gate` is asked
// before the preflight.
import { MAX_LIMIT, MAX_MESSAGE_BYTES, MAX_SUBSCRIPTIONS } from './relay.mjs';
import { ScriptBook, playScript } from './scripts.mjs';

// Request headers the page sends across origins; a header missing here fails the browser's
// preflight, which is how a test sees that the page sent something unexpected.
export const CORS_ALLOW_HEADERS = [
  'authorization',
  'content-type',
  'content-disposition',
  'x-sha-256',
  'x-community-host',
  'x-platform-pubkey',
  'x-platform-role',
  'accept',
  'cache-control',
  'last-event-id',
];
const CORS_METHODS = 'GET, HEAD, PUT, POST, PATCH, DELETE, OPTIONS';
const BODY_LOG_CAP = 64 * 1024;
const READ_CAP = 64 * 1024 * 1024;
const TEXT_TYPE = /^(text\/|application\/(json|nostr\+json|x-www-form-urlencoded)|[^;]*\+json)/i;

export class Http {
  requests = [];
  #scripts = new ScriptBook(pathMatches);
  #nextRequest = 1;
  #routes = [];

  constructor(tenant) {
    this.tenant = tenant;
  }

  /** Adds routes: {method ('*' any), path (exact, or a prefix ending in "*"), handle(ctx)}. */
  route(...routes) {
    this.#routes.push(...routes);
  }

  script(options) {
    if (typeof options?.path !== 'string' || !options.path.startsWith('/')) throw new Error('a scripted answer needs a path beginning "/"');
    return this.#scripts.add(options);
  }

  unscript(id) {
    return this.#scripts.remove(id);
  }

  scripts() {
    return this.#scripts.list();
  }

  clear() {
    this.requests = [];
    this.#scripts.clear();
  }

  async handle(req, res) {
    const url = new URL(req.url ?? '/', 'http://x');
    const scheme = this.tenant.tls ? 'https' : 'http';
    let host = '';
    try {
      host = new URL(`${scheme}://${req.headers.host ?? ''}`).host;
    } catch {
      /* no usable Host header */
    }
    const entry = {
      id: `r${this.#nextRequest++}`,
      at: Date.now(),
      method: req.method,
      path: url.pathname,
      query: url.search,
      headers: req.headers,
      bodySize: 0,
      status: null,
    };
    this.requests.push(entry);
    this.tenant.changes.notify();
    res.on('error', () => {});
    // A body past the limit is read to its end and dropped, so the client sees the 413.
    const limit = this.#bodyLimit(req.method, url.pathname);
    const body = await readBody(req, limit);
    if (body === null) return this.#tooLarge(req, res, entry, limit);
    entry.bodySize = body.length;
    if (body.length <= BODY_LOG_CAP && body.length > 0) {
      if (TEXT_TYPE.test(req.headers['content-type'] ?? '')) entry.body = body.toString('utf8');
      else entry.bodyBase64 = body.toString('base64');
    }
    const ctx = { req, method: req.method, path: url.pathname, query: url.searchParams, headers: req.headers, body, scheme, host, origin: `${scheme}://${host}` };
    let answer;
    try {
      answer = await this.#answer(ctx);
    } catch (error) {
      answer = { status: 500, body: { error: String(error?.message ?? error) } };
    }
    if (res.destroyed) return;
    this.#write(req, res, entry, answer);
  }

  async #answer(ctx) {
    const script = this.#scripts.take(ctx.method, ctx.path);
    const scripted = script && (await playScript(script));
    if (scripted) return scripted;
    const gated = this.#routes.find((r) => r.gate && routeMatches(r, ctx.method, ctx.path));
    const gate = gated?.gate(ctx);
    if (gate) return gate;
    if (ctx.method === 'OPTIONS') return preflight(ctx);
    const route = this.#routes.find((r) => routeMatches(r, ctx.method, ctx.path));
    if (route) {
      const answer = await route.handle(ctx);
      if (answer) return answer;
    }
    return notFound(ctx);
  }

  #bodyLimit(method, path) {
    if (method === 'PUT' && path === '/upload') return this.tenant.rules.maxUploadBytes;
    return READ_CAP;
  }

  #tooLarge(req, res, entry, limit) {
    this.#write(req, res, entry, { status: 413, body: { error: `the body is larger than ${limit} bytes` } });
  }

  #write(req, res, entry, answer) {
    if (answer.destroy) {
      // Dropped unanswered, as an unreachable server would leave it.
      entry.status = null;
      this.tenant.changes.notify();
      req.socket.destroy();
      return;
    }
    const headers = { ...(answer.noCors ? {} : corsHeaders(req)), ...lowerKeys(answer.headers ?? {}) };
    if (answer.hold) {
      // Left unanswered until the holder lets go or the connection ends: a service that hangs.
      entry.status = null;
      this.tenant.changes.notify();
      answer.hold(res);
      return;
    }
    if (answer.stream) {
      // A body written over time (an event stream); the connection stays open until it ends.
      entry.status = answer.status;
      this.tenant.changes.notify();
      res.writeHead(answer.status, headers);
      res.flushHeaders();
      answer.stream(res);
      return;
    }
    let body = answer.body ?? '';
    if (!Buffer.isBuffer(body) && typeof body !== 'string') {
      body = JSON.stringify(body);
      headers['content-type'] ??= 'application/json';
    } else if (typeof body === 'string') {
      headers['content-type'] ??= 'text/plain; charset=utf-8';
    }
    const bytes = Buffer.isBuffer(body) ? body : Buffer.from(body, 'utf8');
    headers['content-length'] = String(bytes.length);
    entry.status = answer.status;
    this.tenant.changes.notify();
    res.writeHead(answer.status, headers);
    if (req.method === 'HEAD' || answer.status === 204 || answer.status === 304) res.end();
    else if (answer.cutAfter !== undefined) {
      // The whole length is announced; the connection ends after the first `cutAfter` bytes.
      res.flushHeaders();
      res.write(bytes.subarray(0, answer.cutAfter), () => res.socket?.destroy());
    } else res.end(bytes);
  }

  /** Reads the log entries matching `where`. */
  read({ method, path, pathPrefix, since } = {}) {
    return this.requests.filter(
      (r) =>
        (method === undefined || r.method === method.toUpperCase()) &&
        (path === undefined || r.path === path) &&
        (pathPrefix === undefined || r.path.startsWith(pathPrefix)) &&
        (since === undefined || r.at >= since),
    );
  }

  /** The relay information document (NIP-11). */
  relayInfo() {
    const t = this.tenant;
    const doc = {
      name: 'Tavrin test tenant',
      description: 'A stand-in for a Tavrin community, for tests.',
      pubkey: t.relayPubkey,
      self: t.relayPubkey,
      software: 'tavrin-test-tenant',
      version: '1',
      supported_nips: [1, 9, 11, 29, 42],
      limitation: {
        max_message_length: MAX_MESSAGE_BYTES,
        max_subscriptions: MAX_SUBSCRIPTIONS,
        max_limit: MAX_LIMIT,
        max_subid_length: 256,
        auth_required: t.rules.requireAuth,
        restricted_writes: true,
      },
      ...t.infoExtra,
    };
    return { status: 200, headers: { 'content-type': 'application/nostr+json' }, body: doc };
  }
}

export function pathMatches(pattern, path) {
  return pattern.endsWith('*') ? path.startsWith(pattern.slice(0, -1)) : pattern === path;
}

/** Whether a route {method ('*' any; GET serves HEAD too), path} takes a request. */
export function routeMatches(route, method, path) {
  const methodOk = route.method === '*' || route.method === method || (route.method === 'GET' && method === 'HEAD');
  return methodOk && pathMatches(route.path, path);
}

function preflight(ctx) {
  return {
    status: 204,
    headers: {
      'access-control-allow-methods': CORS_METHODS,
      'access-control-allow-headers': CORS_ALLOW_HEADERS.join(', '),
      'access-control-max-age': '0',
    },
  };
}

function corsHeaders(req) {
  return {
    'access-control-allow-origin': req.headers.origin ?? '*',
    'access-control-expose-headers': 'content-type, content-length, x-reason',
    vary: 'Origin',
  };
}

const notFound = (ctx) => ({ status: 404, body: { error: `not found: ${ctx.path}`, path: ctx.path } });

function lowerKeys(headers) {
  return Object.fromEntries(Object.entries(headers).map(([k, v]) => [k.toLowerCase(), v]));
}

// The whole body, or null when it passes `limit` bytes.
function readBody(req, limit) {
  return new Promise((resolve) => {
    const parts = [];
    let size = 0;
    let over = false;
    req.on('data', (chunk) => {
      if (over) return;
      size += chunk.length;
      if (size > limit) {
        over = true;
        parts.length = 0;
        return;
      }
      parts.push(chunk);
    });
    req.on('end', () => resolve(over ? null : Buffer.concat(parts)));
    req.on('error', () => resolve(over ? null : Buffer.concat(parts)));
  });
}
