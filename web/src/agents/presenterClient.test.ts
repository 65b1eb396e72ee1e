import { afterEach, describe, expect, test } from "vitest";
import { installFakeAgentServices } from "../../test/fake-agent-services";
import { activeCommunity, registerAndActivateCommunity, switchCommunity } from "../platform/communities";
import { grantApproval } from "./approvals";
import {
  createPresenterAgents,
  createPresenterBot,
  decidePresenterApproval,
  deletePresenterBot,
  fetchPresenterBots,
  fetchPresenterHealth,
  joinPresenterComputer,
  runConnectorAction,
  sendPresenterTurn,
} from "./presenterClient";

const BASE = "http://127.0.0.1:3000/presenter";
const ctx = { presenterUrl: BASE, communityHost: "127.0.0.1:3000" };
const home = activeCommunity().hostOrigin;
afterEach(() => switchCommunity(home));

const handle = {
  id: "h1",
  tenant: "t",
  class: "private",
  execUrl: "https://desk.example/exec",
  hostUrl: "https://desk.example/host",
  viewerUrl: "https://desk.example/view",
};
const approval = { id: "ap/1", botId: "b/1", kind: "computer", summary: "Use the desk" };

describe("presenter requests", () => {
  test("every call but health names the community; ids are encoded in the paths", async () => {
    const services = installFakeAgentServices();
    services.route("GET", { status: 200, body: { app: "presenter-api", bots: [] } });
    services.route("POST", { status: 200, body: { approval: { ...approval, status: "allowed" }, bot: { id: "n", name: "N" } } });
    services.route("DELETE", { status: 204 });
    await fetchPresenterHealth(BASE);
    await fetchPresenterBots(ctx);
    await sendPresenterTurn(ctx, "b/1", { text: "hi" });
    await decidePresenterApproval(ctx, "b/1", "ap/1", "allow");
    await deletePresenterBot(ctx, "b/1");
    expect(services.requests.map((r) => [`${r.method} ${r.url}`, r.headers["X-Community-Host"]])).toEqual([
      [`GET ${BASE}/api/health`, undefined],
      [`GET ${BASE}/api/bots?messages=40`, "127.0.0.1:3000"],
      [`POST ${BASE}/api/bots/b%2F1/messages`, "127.0.0.1:3000"],
      [`POST ${BASE}/api/bots/b%2F1/approvals/ap%2F1/decide`, "127.0.0.1:3000"],
      [`DELETE ${BASE}/api/bots/b%2F1`, "127.0.0.1:3000"],
    ]);
    expect(services.requests[3]?.json).toEqual({ decision: "allow" });
  });

  test("a turn carries the member, the channel and this community's connector grants, and returns a pending approval", async () => {
    grantApproval("scout", "connector", "github");
    grantApproval("scout", "computer");
    registerAndActivateCommunity({ slug: "acme" });
    grantApproval("scout", "connector", "gmail");
    const services = installFakeAgentServices();
    services.route("POST", { status: 200, body: { needsApproval: true, approval: { ...approval, kind: "connector" } } });
    const asked = await sendPresenterTurn(ctx, "scout", { text: "push it", memberPubkey: " ABC ", channelId: " ch1 " });
    expect(services.requests[0]?.json).toEqual({ text: "push it", memberPubkey: "abc", channelId: "ch1", knownGrants: ["gmail"] });
    expect(asked).toMatchObject({ id: "ap/1", kind: "connector", status: "pending" });

    switchCommunity(home);
    services.route("POST", { status: 200, body: "not json" });
    expect(await sendPresenterTurn(ctx, "scout", { text: "x", memberPubkey: "", channelId: "" })).toBeNull();
    expect(services.requests[1]?.json).toEqual({ text: "x", knownGrants: ["github"] });
    services.route("POST", { status: 200, body: { needsApproval: "true", approval } });
    expect(await sendPresenterTurn(ctx, "nobody", { text: "x" })).toBeNull();
    expect(services.requests[2]?.json).toEqual({ text: "x" });
  });

  test.each<[string, { status: number; body?: unknown }, RegExp | string]>([
    ["turn, own error", { status: 400, body: { error: "text required" } }, "text required"],
    ["turn, no error", { status: 500, body: { error: 5 } }, "Turn failed (500)"],
  ])("%s", async (_name, reply, text) => {
    const services = installFakeAgentServices();
    services.route("POST", reply);
    await expect(sendPresenterTurn(ctx, "b", { text: "x" })).rejects.toThrow(text);
  });

  test("creating bots from a request text, and the failures of creation and deletion", async () => {
    const services = installFakeAgentServices();
    services.route("POST", { status: 200, body: { bot: { id: "b9", name: "Scout" } } });
    expect(await createPresenterBot(ctx, "Scout that finds leads")).toMatchObject({ id: "b9", threadId: "b9" });
    await createPresenterBot(ctx);
    // A name given as such is not read as a request.
    await createPresenterBot(ctx, { name: " Writer that drafts posts " });
    expect(services.requests.map((r) => r.json)).toEqual([{ name: "Scout", description: "finds leads" }, {}, { name: "Writer that drafts posts" }]);

    services.route("POST", { status: 200, body: {} });
    await expect(createPresenterBot(ctx, "x")).rejects.toThrow("Create bot returned no bot");
    services.route("POST", { status: 200, body: { bot: { id: "b" } } });
    await expect(createPresenterBot(ctx, "x")).rejects.toThrow("PresenterBot.name must be a string");
    services.route("POST", { status: 422, body: { error: "name taken" } });
    await expect(createPresenterBot(ctx, "x")).rejects.toThrow("name taken");

    services.route("DELETE", { status: 404, body: { error: "no such bot" } });
    await expect(deletePresenterBot(ctx, "b")).rejects.toThrow("Delete bot failed (404)");
    services.route("DELETE", { status: 500, body: { error: "locked" } });
    await expect(deletePresenterBot(ctx, "b")).rejects.toThrow("locked");
  });

  test("creating agents: true when done, false when the presenter cannot", async () => {
    const services = installFakeAgentServices();
    services.route("POST", { status: 200, body: {} });
    expect(await createPresenterAgents(ctx, "make two bots")).toBe(true);
    services.route("POST", { status: 404 });
    expect(await createPresenterAgents(ctx, "make two bots")).toBe(false);
    services.route("POST", { status: 500 });
    await expect(createPresenterAgents(ctx, "x")).rejects.toThrow("Create agents failed (500)");
  });

  test("a computer join: approval needed, granted, or refused", async () => {
    const services = installFakeAgentServices();
    services.route("POST", { status: 202, body: { approval } });
    expect(await joinPresenterComputer(ctx, "b/1", { memberPubkey: "abc" })).toEqual({
      needsApproval: true,
      approval: expect.objectContaining({ id: "ap/1", status: "pending" }) as object,
    });
    grantApproval("b/1", "computer");
    services.route("POST", { status: 200, body: { joinUrl: "javascript:alert(1)", handle } });
    expect(await joinPresenterComputer(ctx, "b/1", { approvalId: "ap/1" })).toEqual({
      needsApproval: false,
      join: { joinUrl: "https://desk.example/view", handle },
    });
    expect(services.requests.map((r) => r.json)).toEqual([
      { memberPubkey: "abc", knownGrant: false },
      { approvalId: "ap/1", knownGrant: true },
    ]);
    services.route("POST", { status: 202, body: {} });
    await expect(joinPresenterComputer(ctx, "b")).rejects.toThrow("Computer join needs approval but returned no approval");
    services.route("POST", { status: 503, body: { error: "pool empty" } });
    await expect(joinPresenterComputer(ctx, "b")).rejects.toThrow("Computer join failed (503)");
  });

  test("a connector action: approval needed, ran, or refused", async () => {
    grantApproval("b", "connector", "github");
    const services = installFakeAgentServices();
    services.route("POST", { status: 202, body: { approval: { ...approval, kind: "connector" } } });
    expect(await runConnectorAction(ctx, "b", { connectorId: "github", action: "write", approvalId: "ap/1" })).toMatchObject({ needsApproval: true });
    expect(services.requests[0]?.json).toEqual({ connectorId: "github", action: "write", approvalId: "ap/1", knownGrant: true });
    services.route("POST", { status: 200, body: {} });
    expect(await runConnectorAction(ctx, "b", { connectorId: "gmail", action: "read" })).toEqual({ needsApproval: false });
    expect(services.requests[1]?.json).toEqual({ connectorId: "gmail", action: "read", knownGrant: false });
    services.route("POST", { status: 202, body: { note: "later" } });
    await expect(runConnectorAction(ctx, "b", { connectorId: "gmail", action: "read" })).rejects.toThrow("Connector action needs approval but returned no approval");
    services.route("POST", { status: 403 });
    await expect(runConnectorAction(ctx, "b", { connectorId: "gmail", action: "read" })).rejects.toThrow("Connector action failed (403)");
  });

  test("deciding: the failures", async () => {
    const services = installFakeAgentServices();
    services.route("POST", { status: 409 });
    await expect(decidePresenterApproval(ctx, "b", "a", "deny")).rejects.toThrow("Approval decide failed (409)");
    services.route("POST", { status: 200, body: {} });
    await expect(decidePresenterApproval(ctx, "b", "a", "deny")).rejects.toThrow("Approval decide returned no approval");
  });

  test("health and bots: what counts as connected, and one bad bot fails the list", async () => {
    const services = installFakeAgentServices();
    services.route("GET", { status: 200, body: { app: "other" } });
    expect(await fetchPresenterHealth(BASE)).toEqual({ app: "other", connected: false });
    services.route("GET", { status: 503, body: { app: "presenter-api" } });
    expect(await fetchPresenterHealth(BASE)).toEqual({ app: "unknown", connected: false });
    services.route("GET", { status: 500 });
    await expect(fetchPresenterBots(ctx)).rejects.toThrow("Presenter bots failed (500)");
    services.route("GET", { status: 200, body: { bots: [{ id: "a", name: "A" }, { id: "b" }] } });
    await expect(fetchPresenterBots(ctx)).rejects.toThrow("PresenterBot.name must be a string");
  });
});
