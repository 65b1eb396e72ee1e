// The community's HTTP services under the relay's origin, each a prefix with its own route table.
// A service is stopped until a test starts it; a stopped service answers every path under its
// prefix with 502, as the community's front server does when the service behind it is down.
//
// To add a service or a route: add an entry here. A route is {method, path (under the prefix;
// "*" at the end for a prefix), handle(ctx, state)}; `state` is the service's own record, reset
// with the tenant. `health` is what its health route answers until a test gives another.
// `standIn(tenant)` makes the service's stand-in (lib/agents.mjs), kept in `state.standIn`; its
// route gets the path under the prefix as a third argument.

import { routeMatches } from './http.mjs';
import { HarnessStandIn, PresenterStandIn } from './agents.mjs';

// What the brain answers a query unless a test scripts another (`script` on "/brain/query").
export const BRAIN_DEFAULT_ANSWER = Object.freeze({
  answer: 'The team ships on Fridays; the release checklist lives in #general.',
  citations: [
    { source: '#general', title: 'Release day', snippet: 'We ship on Fridays after the checklist.', score: 0.91 },
    { source: 'dm', title: 'Checklist owner', snippet: 'The checklist is pinned in #general.', score: 0.74 },
  ],
  mode: 'hybrid',
  memory: { enabled: true, ok: true, denied: false },
});

export const SERVICES = {
  presenter: {
    prefix: '/presenter',
    health: { app: 'presenter-api' },
    standIn: (tenant) => new PresenterStandIn(tenant),
    routes: [
      { method: 'GET', path: '/api/health', handle: (ctx, state) => ({ status: 200, body: state.health }) },
      { method: '*', path: '/api/*', handle: (ctx, state, rest) => state.standIn.handle(ctx, rest) },
    ],
  },
  harness: {
    prefix: '/computer',
    health: { app: 'zarnobot' },
    standIn: (tenant) => new HarnessStandIn(tenant),
    routes: [
      {
        method: '*',
        path: '/api/*',
        handle: (ctx, state, rest) => {
          state.standIn.serviceHealth = state.health;
          return state.standIn.handle(ctx, rest);
        },
      },
    ],
  },
  brain: {
    prefix: '/brain',
    health: { memory: { enabled: true, ok: true } },
    routes: [
      { method: 'GET', path: '/health', handle: (ctx, state) => ({ status: 200, body: state.health }) },
      { method: 'POST', path: '/query', handle: () => ({ status: 200, body: BRAIN_DEFAULT_ANSWER }) },
    ],
  },
};

export class Services {
  #state = new Map();

  constructor(tenant) {
    this.tenant = tenant;
    this.clear();
  }

  clear() {
    for (const [name, def] of Object.entries(SERVICES)) {
      this.#state.get(name)?.standIn?.close();
      this.#state.set(name, { running: false, health: structuredClone(def.health), standIn: def.standIn?.(this.tenant) ?? null });
    }
  }

  /** The stand-in of a service (the presenter's or the harness's). */
  standIn(name) {
    const standIn = this.#need(name).standIn;
    if (!standIn) throw new Error(`the ${name} service has no stand-in`);
    return standIn;
  }

  #need(name) {
    const state = this.#state.get(name);
    if (!state) throw new Error(`unknown service ${JSON.stringify(name)}; known: ${Object.keys(SERVICES).join(', ')}`);
    return state;
  }

  start(name, { health } = {}) {
    const state = this.#need(name);
    state.running = true;
    if (health !== undefined) state.health = health;
    return this.describe(name);
  }

  stop(name) {
    this.#need(name).running = false;
    return this.describe(name);
  }

  describe(name) {
    const { running, health } = this.#need(name);
    return { name, prefix: SERVICES[name].prefix, running, health };
  }

  list() {
    return Object.keys(SERVICES).map((name) => this.describe(name));
  }

  /** The harness stand-in behind a pool desk's path, as under "/computer" (502 while stopped). */
  poolHarness(ctx, rest) {
    const state = this.#need('harness');
    if (!state.running) return { status: 502, body: { error: 'harness is not running', path: ctx.path } };
    state.standIn.serviceHealth = state.health;
    return state.standIn.handle(ctx, rest);
  }

  /** One route for the HTTP table: every service prefix. */
  route() {
    return { method: '*', path: '/*', handle: (ctx) => this.#answer(ctx) };
  }

  #answer(ctx) {
    for (const [name, def] of Object.entries(SERVICES)) {
      if (ctx.path !== def.prefix && !ctx.path.startsWith(`${def.prefix}/`)) continue;
      const state = this.#state.get(name);
      if (!state.running) return { status: 502, body: { error: `${name} is not running`, path: ctx.path } };
      const rest = ctx.path.slice(def.prefix.length) || '/';
      const route = def.routes.find((r) => routeMatches(r, ctx.method, rest));
      if (route) return route.handle(ctx, state, rest);
      return null;
    }
    return null;
  }
}
