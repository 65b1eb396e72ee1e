// The update host on the tenant's origin: the release document at /platform/latest.json, the
// packages under /platform/ and the download page /platform/ listing them. Tests script the
// document (a release, 204, an error status, text that is not JSON) and put packages, whole or cut
// off after some bytes; the page's browser tests read the feed across origins, which the HTTP
// table's CORS headers allow.
import { createHash } from 'node:crypto';

export const FEED_PATH = '/platform/latest.json';
const PACKAGE_PATH = /^\/platform\/([A-Za-z0-9._-]+)$/;

// A fresh update host has published nothing newer: "204 No Content".
const NO_RELEASE = Object.freeze({ status: 204 });

export class Updates {
  #feed = NO_RELEASE;
  #packages = new Map();

  constructor(tenant) {
    this.tenant = tenant;
  }

  clear() {
    this.#feed = NO_RELEASE;
    this.#packages.clear();
  }

  /**
   * What the feed answers: `document` (a release, sent as JSON with 200), `text` (sent as it is
   * with 200, e.g. not JSON), or `status` alone (204, 500, ...) with an optional `body`.
   */
  setFeed({ document, text, status, body, headers = {} } = {}) {
    const given = [document !== undefined, text !== undefined, status !== undefined].filter(Boolean).length;
    if (given !== 1) throw new Error('setUpdateFeed takes one of document, text or status');
    if (status !== undefined && !(Number.isInteger(status) && status >= 100 && status <= 599)) {
      throw new Error('status must be an HTTP status from 100 to 599');
    }
    if (text !== undefined && typeof text !== 'string') throw new Error('text must be a string');
    if (document !== undefined) this.#feed = { status: 200, body: document, headers };
    else if (text !== undefined) this.#feed = { status: 200, body: text, headers: { 'content-type': 'application/json', ...headers } };
    else this.#feed = { status, body, headers };
    return this.read().feed;
  }

  /**
   * Puts a package at /platform/<name>: its bytes (`base64` or `text`); `cutAfter` sends the whole
   * length in Content-Length but closes the connection after that many bytes.
   */
  putPackage({ name, base64, text, cutAfter, contentType = 'application/octet-stream' } = {}) {
    if (typeof name !== 'string' || !PACKAGE_PATH.test(`/platform/${name}`) || name === 'latest.json') {
      throw new Error('a package name is letters, digits, ".", "_" and "-" (and not latest.json)');
    }
    if ((base64 === undefined) === (text === undefined)) throw new Error('a package takes its bytes as base64 or text');
    const bytes = base64 !== undefined ? Buffer.from(base64, 'base64') : Buffer.from(text, 'utf8');
    if (cutAfter !== undefined && !(Number.isSafeInteger(cutAfter) && cutAfter >= 0 && cutAfter < bytes.length)) {
      throw new Error('cutAfter must be a whole number of bytes below the package size');
    }
    this.#packages.set(name, { bytes, cutAfter, contentType });
    return this.#describe(name);
  }

  #describe(name) {
    const p = this.#packages.get(name);
    return {
      name,
      path: `/platform/${name}`,
      url: `${this.tenant.info().origin}/platform/${name}`,
      size: p.bytes.length,
      sha256: createHash('sha256').update(p.bytes).digest('hex'),
      ...(p.cutAfter !== undefined ? { cutAfter: p.cutAfter } : {}),
    };
  }

  read() {
    const { status, body } = this.#feed;
    return { feed: { status, ...(body !== undefined ? { body } : {}) }, packages: [...this.#packages.keys()].map((n) => this.#describe(n)) };
  }

  routes() {
    return [
      { method: 'GET', path: FEED_PATH, handle: () => ({ ...this.#feed, headers: { 'cache-control': 'no-store', ...this.#feed.headers } }) },
      { method: 'GET', path: '/platform/', handle: () => this.#downloadPage() },
      { method: 'GET', path: '/platform/*', handle: (ctx) => this.#package(ctx.path) },
    ];
  }

  #package(path) {
    const name = PACKAGE_PATH.exec(path)?.[1];
    const p = name && this.#packages.get(name);
    if (!p) return null;
    return { status: 200, headers: { 'content-type': p.contentType }, body: p.bytes, cutAfter: p.cutAfter };
  }

  #downloadPage() {
    const links = [...this.#packages.keys()].map((n) => `<li><a href="/platform/${n}">${n}</a></li>`).join('');
    return { status: 200, headers: { 'content-type': 'text/html; charset=utf-8' }, body: `<!doctype html><title>Downloads</title><ul>${links}</ul>` };
  }
}
