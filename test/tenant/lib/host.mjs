// The tenant host: makes and closes tenants, and serves the control API (POST /rpc with
// {"op", "tenant", "args"}; answers {"ok": result} or {"error": text} with status 400).
import http from 'node:http';
import { Tenant } from './tenant.mjs';
import { TENANT_OPS, fixtureIdentities } from './ops.mjs';
import { TestPki, TEST_TENANT_DOMAIN, isHostName, isTestTenantHost } from './pki.mjs';

export class TenantHost {
  tenants = new Map();
  #next = 1;
  #pki = null;
  control = null;

  get pki() {
    this.#pki ??= new TestPki();
    return this.#pki;
  }

  /**
   * Options: port (default any free one), host (remote mode), anyDomain (the host may lie outside
   * the test tenant domain), relayKey (64-hex secret), rules.
   */
  async createTenant({ port = 0, host, anyDomain = false, relayKey, rules } = {}) {
    let tls;
    if (host !== undefined) {
      if (anyDomain ? !isHostName(host) : !isTestTenantHost(host)) {
        throw new Error(anyDomain ? `host ${JSON.stringify(host)} is not a lower-case domain name` : `host ${JSON.stringify(host)} is not ${TEST_TENANT_DOMAIN} or one of its subdomains`);
      }
      const pki = this.pki;
      tls = { key: pki.key, cert: pki.certFor(host), spki: pki.spki, caFile: pki.caFile, caPem: pki.caPem };
    }
    if (relayKey !== undefined && !/^[0-9a-f]{64}$/.test(relayKey)) throw new Error('relayKey must be a 64-hex secret key');
    const tenant = new Tenant({ id: `t${this.#next++}`, host, tls, relayKey, rules });
    await tenant.listen(port);
    this.tenants.set(tenant.id, tenant);
    return tenant;
  }

  tenant(id) {
    const t = this.tenants.get(id);
    if (!t) throw new Error(`unknown tenant ${JSON.stringify(id)}`);
    return t;
  }

  async closeTenant(id) {
    const t = this.tenant(id);
    this.tenants.delete(id);
    await t.close();
    return { closed: id };
  }

  /** Runs one control call; `tenant` names the tenant for tenant calls. */
  async call(op, tenantId, args = {}) {
    switch (op) {
      case 'createTenant':
        return (await this.createTenant(args)).info();
      case 'tenants':
        return [...this.tenants.values()].map((t) => t.info());
      case 'fixtures':
        return fixtureIdentities();
      case 'close':
        return this.closeTenant(tenantId);
      default: {
        const fn = Object.hasOwn(TENANT_OPS, op) ? TENANT_OPS[op] : undefined;
        if (!fn) throw new Error(`unknown control call ${JSON.stringify(op)}`);
        return fn(this.tenant(tenantId), args ?? {});
      }
    }
  }

  async listenControl(port = 0) {
    const server = http.createServer(async (req, res) => {
      const reply = (status, value) => {
        const body = JSON.stringify(value);
        res.writeHead(status, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) });
        res.end(body);
      };
      if (req.method === 'GET' && req.url === '/health') return reply(200, { ok: true });
      if (req.method !== 'POST' || req.url !== '/rpc') return reply(404, { error: `not a control path: ${req.method} ${req.url}` });
      const parts = [];
      for await (const part of req) parts.push(part);
      let call;
      try {
        call = JSON.parse(Buffer.concat(parts).toString('utf8'));
      } catch {
        return reply(400, { error: 'the control call is not JSON' });
      }
      if (!call || typeof call.op !== 'string') return reply(400, { error: 'a control call is {"op", "tenant", "args"}' });
      try {
        const result = await this.call(call.op, call.tenant, call.args);
        reply(200, { ok: result ?? null });
      } catch (error) {
        reply(400, { error: String(error?.message ?? error) });
      }
    });
    server.keepAliveTimeout = 65_000; // as the tenants' servers: no race with a client's next call
    server.headersTimeout = 66_000;
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(port, '127.0.0.1', resolve);
    });
    this.control = server;
    return `http://127.0.0.1:${server.address().port}`;
  }

  async close() {
    await Promise.all([...this.tenants.keys()].map((id) => this.closeTenant(id)));
    if (this.control) {
      this.control.closeAllConnections?.();
      await new Promise((resolve) => this.control.close(() => resolve()));
    }
    this.#pki?.remove();
  }
}
