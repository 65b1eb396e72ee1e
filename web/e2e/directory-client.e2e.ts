// The directory client in Node against the test tenant's directory, over real HTTP: every
// operation's method, path as it arrived, headers, body and result, once through the browser's
// fetch and once through the desktop transport (a fake bridge whose HTTP command is Node's fetch
// and whose signer holds alice's key), where the tenant must find a valid signed authorisation on
// every call that names the member. Then the failures.
import { afterAll, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import * as dir from "../src/directory/client";
import type { DirectoryContext } from "../src/directory/client";
import { fakeBridgeInitScript } from "../test/fake-bridge";
import type { DirectoryRequestEntry, FixtureName } from "../../test/tenant/client.mjs";
import fixtures from "../../test/tenant/fixtures/identities.json";
import { nativeForwarder } from "./support/native-forward";
import { createTenant, type Tenant } from "./support/tenant";

const ids = fixtures.identities;
const key = (name: FixtureName) => ids[name].publicKey;

let tenant: Tenant;
beforeAll(async () => {
  tenant = await createTenant();
});
afterAll(() => tenant?.close());

/** The context the page would build for alice, with the directory base written with a trailing "/". */
const aliceCtx = (): DirectoryContext => ({ directoryHttpUrl: `${tenant.origin}/directory/`, communityHost: tenant.host, pubkey: key("alice") });

const FUTURE = new Date(Date.now() + 86_400_000).toISOString();
const WEIRD_KEY = "a/b?c#d é";

async function seed() {
  await tenant.reset();
  await tenant.directorySeed({
    members: [
      { pubkey: "alice", appRole: "admin", email: "alice@example.com", displayName: "Alice" },
      { pubkey: "bob", appRole: "sales", email: "bob@example.com" },
    ],
    invites: [{ id: "inv1", email: "dave@example.com", appRole: "support", code: "CODE1", expiresAt: FUTURE }],
    connectors: [{ type: "github" }],
    skills: { ostra: [{ id: "sk1", name: "Triage", content: "# Triage", connectorTypes: ["github"], enabled: true }] },
    routines: { ostra: [{ id: "rt1", name: "Digest", cronExpr: "0 9 * * 1", prompt: "Sum up", timezone: "UTC", enabled: true }] },
    calls: [{ id: "c1", userPubkey: "x", from: "+15550100", status: "ringing" }],
  });
}

/** What one call sent, as the directory received it; fails unless exactly one request arrived. */
async function sentBy<T>(call: () => Promise<T>): Promise<{ result: T; entry: DirectoryRequestEntry }> {
  const before = (await tenant.directoryRequests()).length;
  const result = await call();
  const entries = (await tenant.directoryRequests()).slice(before);
  expect(entries).toHaveLength(1);
  return { result, entry: entries[0] as DirectoryRequestEntry };
}

interface Row {
  name: string;
  call: (ctx: DirectoryContext) => Promise<unknown>;
  /** Method and path (with query) as received. */
  sent: string;
  body?: unknown;
  /** The key travels in the body instead. */
  noKeyHeader?: boolean;
  result: (value: unknown) => void;
  script?: Parameters<Tenant["directoryScript"]>[0];
}

const roles = { admin: { ai_chat: true, channels: true }, member: { ai_chat: false } };
const is = (expected: unknown) => (value: unknown) => expect(value).toEqual(expected);
const has = (expected: object) => (value: unknown) => expect(value).toMatchObject(expected);
const idsOf = (field: string, expected: unknown[]) => (value: unknown) => expect((value as Record<string, unknown>[]).map((r) => r[field])).toEqual(expected);

const ROWS: Row[] = [
  {
    name: "fetchMyMembership",
    call: (c) => dir.fetchMyMembership(c),
    sent: "GET /directory/members/me",
    result: is({ pubkey: key("alice"), email: "alice@example.com", displayName: "Alice", appRole: "admin", appStatus: "active" }),
  },
  { name: "fetchRoster", call: (c) => dir.fetchRoster(c), sent: "GET /directory/members/roster", result: idsOf("pubkey", [key("alice"), key("bob")]) },
  {
    name: "removeMember with a key outside the URI-safe set",
    call: (c) => dir.removeMember(c, WEIRD_KEY),
    sent: "DELETE /directory/members/a%2Fb%3Fc%23d%20%C3%A9",
    script: { route: "DELETE /members/:pubkey", status: 200, body: { member: { pubkey: WEIRD_KEY } }, times: 1 },
    result: has({ pubkey: WEIRD_KEY }),
  },
  { name: "removeMember", call: (c) => dir.removeMember(c, key("bob")), sent: `DELETE /directory/members/${key("bob")}`, result: has({ pubkey: key("bob") }) },
  {
    name: "claimAdmin with a profile",
    call: (c) => dir.claimAdmin(c, { displayName: "Alice A.", email: undefined }),
    sent: "POST /directory/members/claim-admin",
    body: { displayName: "Alice A." },
    result: has({ appRole: "admin", displayName: "Alice A." }),
  },
  { name: "claimAdmin without one", call: (c) => dir.claimAdmin(c), sent: "POST /directory/members/claim-admin", body: {}, result: has({ appRole: "admin" }) },
  { name: "fetchInvites", call: (c) => dir.fetchInvites(c), sent: "GET /directory/invites", result: idsOf("code", ["CODE1"]) },
  {
    name: "createInvite",
    call: (c) => dir.createInvite(c, { email: "  erin@example.com ", appRole: "sales" }),
    sent: "POST /directory/invites",
    body: { email: "erin@example.com", appRole: "sales" },
    result: (v) => expect(v).toMatchObject({ email: "erin@example.com", code: expect.stringMatching(/^[0-9A-F]{10}$/) as unknown }),
  },
  {
    name: "redeemInvite",
    call: (c) => dir.redeemInvite(c, { code: " CODE1 ", pubkey: key("carol"), displayName: "  " }),
    sent: "POST /directory/invites/redeem",
    body: { code: "CODE1", pubkey: key("carol") },
    noKeyHeader: true,
    result: has({ member: { pubkey: key("carol"), appRole: "support" } }),
  },
  { name: "revokeInvite", call: (c) => dir.revokeInvite(c, "inv1"), sent: "POST /directory/invites/revoke", body: { id: "inv1" }, result: is(undefined) },
  { name: "fetchUsageSummary without a query", call: (c) => dir.fetchUsageSummary(c), sent: "GET /directory/usage/summary", result: has({ weekly: { percent: 12 } }) },
  {
    name: "fetchUsageSummary with both values",
    call: (c) => dir.fetchUsageSummary(c, { sessionDrainedPercent: 12.5, sessionStartedAt: 1_700_000_000_000 }),
    sent: "GET /directory/usage/summary?sessionStartedAt=1700000000000&sessionDrainedPercent=12.5",
    result: has({ session: {} }),
  },
  { name: "fetchConnectorCatalog", call: (c) => dir.fetchConnectorCatalog(c), sent: "GET /directory/connectors/catalog", result: idsOf("id", ["github", "google-drive"]) },
  { name: "fetchConnectors", call: (c) => dir.fetchConnectors(c), sent: "GET /directory/connectors", result: idsOf("type", ["github"]) },
  {
    name: "connectConnector",
    call: (c) => dir.connectConnector(c, { id: "google-drive" }),
    sent: "POST /directory/connectors/google-drive/connect",
    body: {},
    result: (v) => expect((v as { authorizeUrl: string }).authorizeUrl).toContain("/oauth/google-drive/"),
  },
  {
    name: "connectConnectorWithCredentials",
    call: (c) => dir.connectConnectorWithCredentials(c, "github", { apiKey: "k", region: undefined }),
    sent: "POST /directory/connectors/github/connect",
    body: { apiKey: "k" },
    result: is({ connected: true }),
  },
  {
    name: "connectGitHub",
    call: (c) => dir.connectGitHub(c, { token: "t0k", defaultOwner: "acme" }),
    sent: "POST /directory/connectors/github",
    body: { token: "t0k", defaultOwner: "acme" },
    result: has({ verified: true }),
  },
  { name: "disconnectConnector (204)", call: (c) => dir.disconnectConnector(c, "github"), sent: "DELETE /directory/connectors/github", result: is(undefined) },
  { name: "fetchBotSkills", call: (c) => dir.fetchBotSkills(c), sent: "GET /directory/bots/ostra/skills", result: idsOf("id", ["sk1"]) },
  {
    name: "createBotSkill",
    call: (c) => dir.createBotSkill(c, { name: "Review", content: "# Review", connectorTypes: ["github"], enabled: true }),
    sent: "POST /directory/bots/ostra/skills",
    body: { name: "Review", content: "# Review", connectorTypes: ["github"], enabled: true },
    result: has({ name: "Review" }),
  },
  {
    name: "updateBotSkill with enabled alone",
    call: (c) => dir.updateBotSkill(c, { skillId: "sk1", enabled: false }),
    sent: "PATCH /directory/bots/ostra/skills/sk1",
    body: { enabled: false },
    result: has({ id: "sk1", name: "Triage", enabled: false }),
  },
  { name: "deleteBotSkill", call: (c) => dir.deleteBotSkill(c, "sk1"), sent: "DELETE /directory/bots/ostra/skills/sk1", result: is(undefined) },
  { name: "fetchRoutines", call: (c) => dir.fetchRoutines(c, "ostra"), sent: "GET /directory/bots/ostra/routines", result: idsOf("id", ["rt1"]) },
  {
    name: "createRoutine",
    call: (c) => dir.createRoutine(c, { botSlug: "ostra", name: "Weekly", cronExpr: "0 8 * * 5", prompt: "Plan", timezone: "Europe/Berlin", enabled: false }),
    sent: "POST /directory/bots/ostra/routines",
    body: { name: "Weekly", cronExpr: "0 8 * * 5", prompt: "Plan", timezone: "Europe/Berlin", enabled: false },
    result: has({ name: "Weekly", enabled: false }),
  },
  {
    name: "updateRoutine with enabled alone",
    call: (c) => dir.updateRoutine(c, { routineId: "rt1", enabled: false }),
    sent: "PATCH /directory/bots/ostra/routines/rt1",
    body: { enabled: false },
    result: has({ id: "rt1", cronExpr: "0 9 * * 1", enabled: false }),
  },
  { name: "runRoutine", call: (c) => dir.runRoutine(c, "rt1"), sent: "POST /directory/bots/ostra/routines/rt1/run", result: has({ routine: { lastStatus: "success" } }) },
  { name: "deleteRoutine", call: (c) => dir.deleteRoutine(c, "rt1"), sent: "DELETE /directory/bots/ostra/routines/rt1", result: is(undefined) },
  {
    name: "fetchRingCentralIncoming",
    call: (c) => dir.fetchRingCentralIncoming(c),
    sent: "GET /directory/plugins/ringcentral/incoming",
    result: has({ phoneSystem: { provider: "ringcentral" }, calls: [{ id: "c1" }] }),
  },
  { name: "fetchBrainAccessMatrix", call: (c) => dir.fetchBrainAccessMatrix(c), sent: "GET /directory/brain/access-matrix", result: has({ canEdit: true, roles: { member: { ai_chat: true } } }) },
  { name: "saveBrainAccessMatrix", call: (c) => dir.saveBrainAccessMatrix(c, roles), sent: "PUT /directory/brain/access-matrix", body: { roles }, result: has({ roles }) },
  {
    name: "fetchBotBrainAccess",
    call: (c) => dir.fetchBotBrainAccess(c, "bot-ostra"),
    sent: "GET /directory/brain/access-matrix/bots/bot-ostra",
    result: has({ botId: "bot-ostra", grants: { ai_chat: true, dms: false } }),
  },
  {
    name: "saveBotBrainAccess",
    call: (c) => dir.saveBotBrainAccess(c, "bot-ostra", { ai_chat: false }),
    sent: "PUT /directory/brain/access-matrix/bots/bot-ostra",
    body: { grants: { ai_chat: false } },
    result: has({ botId: "bot-ostra", grants: { ai_chat: false } }),
  },
  { name: "fetchTeamTemplates", call: (c) => dir.fetchTeamTemplates(c), sent: "GET /directory/agent-team-templates", result: is([]) },
  {
    name: "createTeamTemplate",
    call: (c) => dir.createTeamTemplate(c, { name: "Launch", slots: [{ role: "writer" }] }),
    sent: "POST /directory/agent-team-templates",
    body: { name: "Launch", slots: [{ role: "writer" }] },
    result: has({ name: "Launch", slots: [{ role: "writer" }] }),
  },
  { name: "postUnreadBadge", call: (c) => dir.postUnreadBadge(c, 4), sent: "POST /directory/apns/unread-badge", body: { count: 4 }, result: is(4) },
  { name: "fetchDirectoryBots", call: (c) => dir.fetchDirectoryBots(c), sent: "GET /directory/bots", result: idsOf("slug", ["ostra"]) },
  {
    name: "putBotDisplayName",
    call: (c) => dir.putBotDisplayName(c, "bot-ostra", "Ostra Prime"),
    sent: "PUT /directory/bots/bot-ostra/display-name",
    body: { displayName: "Ostra Prime" },
    result: has({ bot: { displayName: "Ostra Prime" } }),
  },
];

interface FailureRow {
  name: string;
  call: (ctx: DirectoryContext) => Promise<unknown>;
  ctx?: Partial<DirectoryContext>;
  script?: Parameters<Tenant["directoryScript"]>[0];
  /** The error's message, status and code; or the value it resolves to. */
  fails?: { message: string; status?: number; code?: string };
  gives?: unknown;
  /** Requests that reach the tenant. */
  requests: number;
}

const html = { status: 502, body: "<html><body>Bad gateway</body></html>", headers: { "content-type": "text/html" } };

const FAILURES: FailureRow[] = [
  { name: "{error: not_a_member}: message and code", ctx: { pubkey: key("mallory") }, call: (c) => dir.fetchRoster(c), fails: { message: "not_a_member", status: 403, code: "not_a_member" }, requests: 1 },
  {
    name: "message over error",
    script: { route: "GET /members/roster", status: 409, body: { error: "seat_limit", message: "All seats are taken." } },
    call: (c) => dir.fetchRoster(c),
    fails: { message: "All seats are taken.", status: 409, code: "seat_limit" },
    requests: 1,
  },
  { name: "a 502 HTML page: no code", script: { route: "GET /members/roster", ...html }, call: (c) => dir.fetchRoster(c), fails: { message: "Directory request failed (502)", status: 502 }, requests: 1 },
  { name: "404 membership is null", ctx: { pubkey: key("mallory") }, call: (c) => dir.fetchMyMembership(c), gives: null, requests: 1 },
  { name: "membership without a key is null, asked of no one", ctx: { pubkey: undefined }, call: (c) => dir.fetchMyMembership(c), gives: null, requests: 0 },
  { name: "membership from a 502 page fails", script: { route: "GET /members/me", ...html }, call: (c) => dir.fetchMyMembership(c), fails: { message: "Directory request failed (502)", status: 502 }, requests: 1 },
  { name: "a 204 DELETE", script: { route: "DELETE /bots/:bot/routines/:routineId", status: 204 }, call: (c) => dir.deleteRoutine(c, "rt1"), gives: undefined, requests: 1 },
  {
    name: "a success that is not JSON: an empty list",
    script: { route: "GET /members/roster", status: 200, body: "OK", headers: { "content-type": "text/plain" } },
    call: (c) => dir.fetchRoster(c),
    gives: [],
    requests: 1,
  },
  { name: "a success that is not JSON: no membership", script: { route: "GET /members/me", status: 200, body: "OK" }, call: (c) => dir.fetchMyMembership(c), gives: null, requests: 1 },
  { name: "a success without its list", script: { route: "GET /bots", status: 200, body: { bots: "none" } }, call: (c) => dir.fetchDirectoryBots(c), gives: [], requests: 1 },
  { name: "a skill id ..", call: (c) => dir.deleteBotSkill(c, ".."), fails: { message: "Invalid directory id" }, requests: 0 },
  { name: "a bot .", call: (c) => dir.deleteRoutine(c, "rt1", "."), fails: { message: "Invalid directory id" }, requests: 0 },
  { name: "an empty bot", call: (c) => dir.fetchBotSkills(c, ""), fails: { message: "Invalid directory id" }, requests: 0 },
];

const transports = [
  { name: "the browser's fetch", native: false },
  { name: "the desktop transport", native: true },
];

describe.each(transports)("the directory through $name", ({ native }) => {
  beforeAll(() => {
    if (!native) return;
    // A window with the fake bridge, which plays the desktop program's HTTP client and signer.
    const win = { __forwardNative: nativeForwarder(ids.alice.secretKey) } as unknown as Window;
    vi.stubGlobal("window", win);
    fakeBridgeInitScript({ handlerBinding: "__forwardNative" }, win);
  });
  afterAll(() => {
    vi.unstubAllGlobals();
  });
  beforeEach(seed);

  test.each(ROWS)("$name", async (row) => {
    if (row.script) await tenant.directoryScript(row.script);
    const { result, entry } = await sentBy(() => row.call(aliceCtx()));
    expect(`${entry.method} ${entry.path}${entry.query}`).toBe(row.sent);
    expect(entry.headers["content-type"]).toBe("application/json");
    expect(entry.headers["x-community-host"]).toBe(tenant.host);
    expect(entry.headers["x-platform-role"]).toBeUndefined();
    expect(entry.headers["x-platform-pubkey"]).toBe(row.noKeyHeader ? undefined : key("alice"));
    expect(entry.body === undefined ? undefined : JSON.parse(entry.body)).toEqual(row.body);
    if (native && !row.noKeyHeader) expect(entry.nip98).toEqual({ valid: true, problem: null, pubkey: key("alice") });
    else expect([entry.headers.authorization, entry.nip98]).toEqual([undefined, null]);
    row.result(result);
  });

  test.each(FAILURES)("failure: $name", async (row) => {
    if (row.script) await tenant.directoryScript(row.script);
    const before = (await tenant.requests({ pathPrefix: "/directory" })).length;
    const outcome = await row.call({ ...aliceCtx(), ...row.ctx }).then(
      (value) => ({ value }),
      (error: unknown) => ({ error: error as dir.DirectoryError }),
    );
    if (row.fails) {
      expect("error" in outcome, "the call fails").toBe(true);
      const { error } = outcome as { error: dir.DirectoryError };
      expect({ message: error.message, status: error.status, code: error.code }).toEqual({ status: undefined, code: undefined, ...row.fails });
      expect("code" in error).toBe(row.fails.code !== undefined);
    } else {
      expect(outcome).toEqual({ value: row.gives });
    }
    expect((await tenant.requests({ pathPrefix: "/directory" })).length - before).toBe(row.requests);
  });
});
