// The directory's settings panels in Chromium on the harness page, against the directory of a test
// tenant on a host of the test domain (a remote community: only those have a roster), in desktop
// mode (the fake bridge hands the desktop program's HTTP requests to the tenant over TLS, signs with
// a fixture key and records the URL opener): an admin invites, copies the link and revokes; a
// member claims admin after a failed roster; an integration's consent page opens once and the
// catalogue stops polling once it is connected; a GitHub token is refused and kept nowhere; brain
// access toggles are saved, or refused and kept.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { addFakeBridge, type PageFakeBridge } from "./support/fake-bridge-page";
import { tenantBuildValues } from "./support/community";
import { nativeForwarder } from "./support/native-forward";
import { tenantHostRequest } from "./support/tenant-https";
import { startTenantHarness, type TenantHarness } from "./support/tenant-harness";
import type { HostHttpRequest } from "../src/platform/hostFetch";
import fixtures from "../../test/tenant/fixtures/identities.json";
import type { SettingsPanelName } from "./harness/settingsPanelsProbe";

const alice = fixtures.identities.alice;
const OPEN_URL = "plugin:opener|open_url";

describe("the directory's settings panels against the test tenant", { timeout: 60_000 }, () => {
  let run: TenantHarness;
  beforeAll(async () => {
    run = await startTenantHarness({ host: "panels.tavrin.test" }, tenantBuildValues({ remote: true }));
  }, 120_000);
  afterAll(async () => {
    await run?.close();
  });
  beforeEach(() => run.tenant.reset());

  async function open(panel: SettingsPanelName, props: Record<string, unknown>): Promise<{ page: Page; bridge: PageFakeBridge }> {
    let bridge!: PageFakeBridge;
    const page = await run.openPage({
      pointed: true,
      setup: async (p) => {
        const sign = nativeForwarder(alice.secretKey);
        bridge = await addFakeBridge(p, { [OPEN_URL]: { ok: null } }, (cmd, args) =>
          cmd === "host_http_request" ? tenantHostRequest(run.tenant, args.request as HostHttpRequest) : sign(cmd, args),
        );
      },
    });
    await page.evaluate(([name, given]) => window.settingsPanels.mount(name, given), [panel, { pubkey: alice.publicKey, ...props }] as const);
    return { page, bridge };
  }

  test("an admin sends an invite, copies its link and revokes it through the confirmation", async () => {
    await run.tenant.directorySeed({ members: [{ pubkey: "alice", email: "alice@ex.com", displayName: "Alice", appRole: "admin" }] });
    const { page } = await open("invites", { appRole: "admin" });
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: run.server.origin });
    await page.getByTestId("settings-invite-email").fill("new.hire@ex.com");
    await page.getByTestId("settings-invite-role").selectOption("sales");
    await page.getByTestId("settings-create-invite").click();
    const code = await page.getByTestId("settings-invite-code").textContent();
    const [sent] = await run.tenant.directoryRequests({ route: "POST /invites" });
    expect(JSON.parse(sent!.body!)).toEqual({ email: "new.hire@ex.com", appRole: "sales" });
    expect(sent!.nip98).toEqual({ valid: true, problem: null, pubkey: alice.publicKey });

    await page.getByTestId("settings-copy-invite-link").click();
    await page.getByText("Copied").waitFor();
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(copied).toBe(await page.evaluate(([host, c]) => window.directory.inviteJoinUrl(host, c), [run.tenant.host, code!] as const));
    expect(copied).toBe(`https://${run.tenant.host.toLowerCase()}/join?code=${code}&host=${encodeURIComponent(run.tenant.host.toLowerCase())}`);

    const [invite] = (await run.tenant.directory()).invites;
    const questions: string[] = [];
    page.on("dialog", (dialog) => {
      questions.push(dialog.message());
      void dialog.accept();
    });
    await page.getByTestId(`settings-revoke-invite-${invite!.id}`).click();
    await page.getByText("No pending invites").waitFor();
    expect(questions).toEqual(["Revoke pending invite for new.hire@ex.com? They will no longer be able to use this code."]);
    expect((await run.tenant.directory()).invites[0]!.revokedAt).toEqual(expect.any(String));
  });

  test("a member without rights claims admin after a failed roster, and then sees the teammates", async () => {
    await run.tenant.directorySeed({ members: [{ pubkey: "alice", email: "alice@ex.com", displayName: "Alice", appRole: "support" }] });
    await run.tenant.directoryScript({ route: "GET /members/roster", status: 503, body: { error: "unavailable", message: "Directory is restarting" }, times: 1 });
    const { page } = await open("invites", { appRole: "support" });
    await page.getByTestId("settings-claim-admin").click();
    expect((await run.tenant.directoryRequests({ route: "GET /members/roster" })).map((r) => r.status)).toEqual([503]);
    await page.getByTestId("settings-claim-admin-group").waitFor({ state: "detached" });
    await expect.poll(() => page.getByTestId("settings-members-table").textContent()).toBe("TeammatesAliceadmin · alice@ex.com");
    const [claim] = await run.tenant.directoryRequests({ route: "POST /members/claim-admin" });
    expect(claim!.nip98?.valid).toBe(true);
    expect((await run.tenant.directory()).members[0]!.appRole).toBe("admin");
  });

  test("Connect opens the consent address once; polling ends when the tenant reports the connector connected", async () => {
    await run.tenant.directorySeed({
      members: [{ pubkey: "alice", appRole: "admin" }],
      catalog: [{ id: "linear", label: "Linear", description: "Issues", scope: "host", connectable: true, oauthConfigured: true }],
    });
    const { page, bridge } = await open("integrations", { appRole: "admin" });
    await page.getByTestId("integration-connect-linear").click();
    await expect
      .poll(async () => (await bridge.calls()).filter((c) => c.cmd === OPEN_URL).map((c) => c.args))
      .toEqual([{ url: `${run.tenant.origin}/directory/oauth/linear/authorize` }]);

    const asks = async () => (await run.tenant.directoryRequests({ route: "GET /connectors/catalog" })).length;
    const before = await asks();
    await run.tenant.directoryRequests({ route: "GET /connectors/catalog", count: before + 1, timeoutMs: 12_000 });
    await run.tenant.directorySeed({ connectors: [{ type: "linear", status: "connected" }] });
    await page.getByTestId("integration-disconnect-linear").waitFor({ timeout: 12_000 });
    const settled = await asks();
    await page.waitForTimeout(6_000);
    expect(await asks()).toBe(settled);
    expect((await bridge.calls()).filter((c) => c.cmd === OPEN_URL)).toHaveLength(1);
  });

  test("GitHub: a token GitHub refuses is saved in error, the field is emptied and the token is kept nowhere in the page", async () => {
    await run.tenant.directorySeed({ members: [{ pubkey: "alice", appRole: "admin" }], githubVerifyError: "Bad credentials" });
    const { page } = await open("hostPlugins", { isAdmin: true });
    const token = "ghp_e2e0secret0token";
    await page.getByTestId("settings-github-token").fill(token);
    await page.getByTestId("settings-github-owner").fill("tavrinco");
    await page.getByTestId("settings-github-connect").click();
    await page.getByText("Saved, but verification failed: Bad credentials").waitFor();
    expect(await page.getByTestId("settings-github-token").inputValue()).toBe("");
    await expect.poll(() => page.getByTestId("settings-plugin-github").textContent()).toContain("StatusBad credentialsError");
    const [connect] = await run.tenant.directoryRequests({ route: "POST /connectors/github" });
    expect(JSON.parse(connect!.body!)).toEqual({ token, defaultOwner: "tavrinco" });
    const kept = await page.evaluate(() => JSON.stringify([{ ...localStorage }, { ...sessionStorage }, document.body.innerHTML]));
    expect(kept).not.toContain(token);
  });

  test("a matrix toggle is saved by PUT; a refused PUT shows its error and keeps the toggled value", async () => {
    await run.tenant.directorySeed({ members: [{ pubkey: "alice", appRole: "admin" }] });
    const { page } = await open("brainAccess", { identityPubkey: alice.publicKey });
    await page.getByLabel("Member DMs").check();
    const [put] = await run.tenant.directoryRequests({ route: "PUT /brain/access-matrix", count: 1 });
    expect((JSON.parse(put!.body!) as { roles: { member: Record<string, boolean> } }).roles.member).toMatchObject({ ai_chat: true, dms: true, channels: false });
    await expect.poll(async () => (await run.tenant.directory()).roleGrants.member?.dms).toBe(true);

    await run.tenant.directoryScript({ route: "PUT /brain/access-matrix", status: 403, body: { error: "admin_required", message: "Only admins can change grants" } });
    await page.getByLabel("Member Channels").check();
    expect(await page.getByTestId("brain-access-save-error").textContent()).toBe("Only admins can change grants");
    expect(await page.getByLabel("Member Channels").isChecked()).toBe(true);
    expect((await run.tenant.directory()).roleGrants.member?.channels).toBe(false);
  });
});
