// The directory client in Chromium on the harness page, against the test tenant's directory on
// another loopback origin (so every call is preceded by a CORS preflight): the membership, an
// invite created and redeemed, and a failure's code. In a plain browser no "Authorization" goes;
// with the fake bridge forwarding the desktop program's HTTP command to the tenant, every call
// that names the member carries a signed authorisation the tenant verified.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { addFakeBridge } from "./support/fake-bridge-page";
import { nativeForwarder } from "./support/native-forward";
import { startTenantHarness, type TenantHarness } from "./support/tenant-harness";
import fixtures from "../../test/tenant/fixtures/identities.json";

const ids = fixtures.identities;

interface Round {
  membership: unknown;
  invite: { code?: string; email?: string };
  redeemed: unknown;
  roster: string[];
  failure: { code?: string; status?: number; text: string };
}

// In the page: the round a new admin makes, through the client the harness exposes.
function inviteRound(page: Page, pubkey: string, newcomer: string): Promise<Round> {
  return page.evaluate(
    async ([pubkey, newcomer]) => {
      const d = window.directory;
      const ctx = d.directoryContextFor(pubkey);
      const membership = await d.fetchMyMembership(ctx);
      const invite = await d.createInvite(ctx, { email: " Erin@Example.com ", appRole: "sales" });
      const redeemed = await d.redeemInvite(ctx, { code: String(invite.code), pubkey: newcomer, displayName: "Erin" });
      const roster = (await d.fetchRoster(ctx)).map((m) => m.pubkey);
      const failure = await d.createInvite(ctx, { email: "erin@example.com", appRole: "sales" }).then(
        () => ({ text: "no failure" }),
        (error: unknown) => ({
          code: d.directoryErrorCode(error),
          status: (error as { status?: number }).status,
          text: d.membershipErrorMessage(error),
        }),
      );
      return { membership, invite, redeemed, roster, failure };
    },
    [pubkey, newcomer] as const,
  );
}

describe("the directory client in Chromium", () => {
  let run: TenantHarness;
  beforeAll(async () => {
    run = await startTenantHarness();
  }, 120_000);
  afterAll(async () => {
    await run?.close();
  });
  beforeEach(() => run.tenant.reset());

  // The harness page with the tenant as its active community.
  const open = (setup?: (page: Page) => Promise<void>) => run.openPage({ pointed: true, setup });

  function expectRound(round: Round, admin: string) {
    expect(round.membership).toMatchObject({ pubkey: admin, appRole: "admin" });
    expect(round.invite).toMatchObject({ email: "erin@example.com", code: expect.any(String) as unknown });
    expect(round.redeemed).toMatchObject({ member: { pubkey: ids.carol.publicKey, appRole: "sales", displayName: "Erin" } });
    expect(round.roster).toEqual([admin, ids.carol.publicKey]);
    expect(round.failure).toEqual({ code: "email_already_member", status: 409, text: "This email is already an active teammate." });
  }

  test("in a plain browser: preflights admit the headers, and no authorisation is sent", async () => {
    const page = await open();
    const { publicKey } = await page.evaluate(() => window.platform.getOrCreateIdentity());
    await run.tenant.directorySeed({ members: [{ pubkey: publicKey, appRole: "admin" }] });

    expectRound(await inviteRound(page, publicKey, ids.carol.publicKey), publicKey);

    const calls = await run.tenant.directoryRequests();
    expect(calls.map((c) => c.route)).toEqual([
      "GET /members/me",
      "POST /invites",
      "POST /invites/redeem",
      "GET /members/roster",
      "POST /invites",
    ]);
    for (const call of calls) {
      expect(call.headers.origin).toBe(run.server.origin);
      expect([call.headers.authorization, call.nip98]).toEqual([undefined, null]);
      expect(call.headers["x-platform-pubkey"]).toBe(call.route === "POST /invites/redeem" ? undefined : publicKey);
    }
    // One preflight per call (the tenant lets none be cached); all but the redeem ask for the key header.
    const preflights = await run.tenant.requests({ method: "OPTIONS", pathPrefix: "/directory" });
    const asked = preflights.map((p) => [p.status, String(p.headers["access-control-request-headers"])]);
    expect(asked.map(([status]) => status)).toEqual([204, 204, 204, 204, 204]);
    expect(asked.map(([, headers]) => headers).sort()).toEqual([
      "content-type,x-community-host",
      ...Array(4).fill("content-type,x-community-host,x-platform-pubkey"),
    ]);
    await page.context().close();
  });

  test("on the desktop transport: every call naming the member carries an authorisation the tenant verified", async () => {
    const alice = ids.alice.publicKey;
    let bridge: Awaited<ReturnType<typeof addFakeBridge>> | undefined;
    const page = await open(async (p) => {
      bridge = await addFakeBridge(p, {}, nativeForwarder(ids.alice.secretKey));
    });
    await run.tenant.directorySeed({ members: [{ pubkey: "alice", appRole: "admin" }] });

    expectRound(await inviteRound(page, alice, ids.carol.publicKey), alice);

    const calls = await run.tenant.directoryRequests();
    expect(calls).toHaveLength(5);
    for (const call of calls) {
      if (call.route === "POST /invites/redeem") {
        expect([call.headers["x-platform-pubkey"], call.nip98]).toEqual([undefined, null]);
      } else {
        expect(call.nip98, call.route ?? "").toEqual({ valid: true, problem: null, pubkey: alice });
      }
    }
    const sent = (await bridge?.calls())?.filter((c) => c.cmd === "host_http_request") ?? [];
    expect(sent).toHaveLength(5);
    expect(await run.tenant.requests({ method: "OPTIONS" })).toEqual([]);
    await page.context().close();
  });
});
