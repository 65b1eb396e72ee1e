// A certificate authority made at run time with openssl, for tenants on a host of the test tenant
// domain. Every certificate it issues carries the same key, so a browser can be told to accept
// that one key (its SPKI hash) and nothing else.
import { execFileSync } from 'node:child_process';
import { createHash, createPublicKey } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const TEST_TENANT_DOMAIN = 'tavrin.test';

const LABEL = '[a-z0-9]([a-z0-9-]*[a-z0-9])?';

/** Whether `host` is the test tenant domain or one of its subdomains. */
export function isTestTenantHost(host) {
  return typeof host === 'string' && new RegExp(`^(${LABEL}\\.)*tavrin\\.test$`).test(host);
}

/** Whether `host` is a domain name of two labels or more, in lower case. */
export function isHostName(host) {
  return typeof host === 'string' && new RegExp(`^(${LABEL}\\.)+${LABEL}$`).test(host);
}

export class TestPki {
  #dir = mkdtempSync(join(tmpdir(), 'tavrin-tenant-pki-'));
  #issued = new Map();

  constructor() {
    const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
    this.#ssl('req', '-x509', ...ec, '-keyout', this.#f('ca.key'), '-out', this.#f('ca.pem'), '-days', '2',
      '-subj', '/CN=Tavrin Test Tenant CA', '-addext', 'basicConstraints=critical,CA:TRUE',
      '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
    this.#ssl('genpkey', '-algorithm', 'EC', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-out', this.#f('server.key'));
    this.caFile = this.#f('ca.pem');
    this.caPem = readFileSync(this.caFile, 'utf8');
    this.key = readFileSync(this.#f('server.key'));
    const spki = createPublicKey(this.key).export({ type: 'spki', format: 'der' });
    /** Base64 SHA-256 of the server key's SubjectPublicKeyInfo (Chromium's SPKI list form). */
    this.spki = createHash('sha256').update(spki).digest('base64');
  }

  #f(name) {
    return join(this.#dir, name);
  }

  #ssl(...args) {
    execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  }

  /** The certificate (PEM) for `host`, issued on first use. */
  certFor(host) {
    let cert = this.#issued.get(host);
    if (cert) return cert;
    const base = host.replace(/[^a-z0-9.-]/g, '_');
    this.#ssl('req', '-new', '-key', this.#f('server.key'), '-out', this.#f(`${base}.csr`), '-subj', `/CN=${host}`);
    writeFileSync(this.#f(`${base}.cnf`), `subjectAltName=DNS:${host}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`);
    this.#ssl('x509', '-req', '-in', this.#f(`${base}.csr`), '-CA', this.#f('ca.pem'), '-CAkey', this.#f('ca.key'),
      '-CAcreateserial', '-out', this.#f(`${base}.pem`), '-days', '2', '-extfile', this.#f(`${base}.cnf`));
    cert = readFileSync(this.#f(`${base}.pem`));
    this.#issued.set(host, cert);
    return cert;
  }

  remove() {
    rmSync(this.#dir, { recursive: true, force: true });
  }
}
