// The community's media server on the relay's origin: PUT /upload and GET /media/<sha256>.<ext>,
// each with a signed kind 24242 authorisation in "Authorization: Nostr <base64 of the event>".
// A refused request gets 401 (413 for a body over the limit) with the reason as {"error"} and
// in X-Reason.
import { createHash } from 'node:crypto';
import { tagValue } from './filters.mjs';
import { readNostrAuthorization } from './nip98.mjs';

const EXT = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/gif': 'gif',
  'image/webp': 'webp',
  'video/mp4': 'mp4',
  'application/pdf': 'pdf',
  'text/plain': 'txt',
  'application/zip': 'zip',
  'application/msword': 'doc',
  'application/vnd.openxmlformats-officedocument.wordprocessingml.document': 'docx',
  'application/vnd.ms-excel': 'xls',
  'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet': 'xlsx',
};
const MEDIA_PATH = /^\/media\/([0-9a-f]{64})(?:\.([A-Za-z0-9]+))?$/;

const refused = (status, reason) => ({ status, headers: { 'x-reason': reason }, body: { error: reason } });

/** Why the authorisation header does not allow `verb` of `sha256` on `host`, or null. */
export function authorizationProblem(header, { verb, sha256, host, skewSeconds }) {
  const { event, problem } = readNostrAuthorization(header);
  if (problem) return problem;
  if (event.kind !== 24242) return 'authorization event is not kind 24242';
  const now = Math.floor(Date.now() / 1000);
  if (event.created_at > now + skewSeconds) return 'authorization event is from the future';
  if (tagValue(event, 't') !== verb) return `authorization "t" is not "${verb}"`;
  const expiration = Number(tagValue(event, 'expiration'));
  if (!Number.isSafeInteger(expiration)) return 'authorization has no "expiration"';
  if (expiration <= now) return 'authorization has expired';
  if (!event.tags.some((t) => t[0] === 'x' && t[1] === sha256)) return `authorization "x" does not name ${sha256}`;
  const server = tagValue(event, 'server');
  if (server !== host) return `authorization "server" ${JSON.stringify(server ?? '')} is not ${host}`;
  return { pubkey: event.pubkey };
}

export class Media {
  blobs = new Map(); // sha256 -> {sha256, type, size, bytes, uploader, uploaded, ext, filename}

  constructor(tenant) {
    this.tenant = tenant;
  }

  routes() {
    return [
      { method: 'PUT', path: '/upload', handle: (ctx) => this.#upload(ctx) },
      { method: 'GET', path: '/media/*', handle: (ctx) => this.#get(ctx) },
    ];
  }

  #check(ctx, verb, sha256) {
    const result = authorizationProblem(ctx.headers.authorization, {
      verb,
      sha256,
      host: ctx.host,
      skewSeconds: this.tenant.rules.authWindowSeconds,
    });
    return typeof result === 'string' ? refused(401, result) : result;
  }

  #upload(ctx) {
    const sha256 = createHash('sha256').update(ctx.body).digest('hex');
    const declared = ctx.headers['x-sha-256'];
    if (!declared) return refused(401, 'missing X-SHA-256 header');
    if (declared.toLowerCase() !== sha256) return refused(401, `X-SHA-256 ${declared} is not the body's SHA-256 ${sha256}`);
    const auth = this.#check(ctx, 'upload', sha256);
    if (auth.status) return auth;
    if (ctx.body.length === 0) return refused(400, 'empty upload');
    const type = (ctx.headers['content-type'] ?? '').split(';')[0].trim().toLowerCase() || 'application/octet-stream';
    const ext = EXT[type] ?? 'bin';
    const filename = /filename="([^"]*)"/.exec(ctx.headers['content-disposition'] ?? '')?.[1];
    const uploaded = Math.floor(Date.now() / 1000);
    if (!this.blobs.has(sha256)) {
      this.blobs.set(sha256, { sha256, type, size: ctx.body.length, bytes: ctx.body, uploader: auth.pubkey, uploaded, ext, filename });
      this.tenant.changes.notify();
    }
    const blob = this.blobs.get(sha256);
    return {
      status: 200,
      body: { url: `${ctx.origin}/media/${sha256}.${blob.ext}`, sha256, size: blob.size, type: blob.type, uploaded: blob.uploaded },
    };
  }

  #get(ctx) {
    const m = MEDIA_PATH.exec(ctx.path);
    if (!m) return { status: 404, body: { error: `not a media path: ${ctx.path}`, path: ctx.path } };
    const sha256 = m[1];
    if (this.tenant.rules.mediaGetNeedsAuth) {
      const auth = this.#check(ctx, 'get', sha256);
      if (auth.status) return auth;
    }
    const blob = this.blobs.get(sha256);
    if (!blob) return { status: 404, body: { error: `no blob ${sha256}`, path: ctx.path } };
    return { status: 200, headers: { 'content-type': blob.type }, body: blob.bytes };
  }

  list() {
    return [...this.blobs.values()].map(({ bytes, ...rest }) => rest);
  }

  clear() {
    this.blobs.clear();
  }
}
