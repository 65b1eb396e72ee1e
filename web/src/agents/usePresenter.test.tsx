import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeAgentServices, type FakeAgentServices, type FakeReply } from "../../test/fake-agent-services";
import { hasApprovalGrant, pendingApprovals } from "./approvals";
import { usePresenter } from "./usePresenter";

const BASE = "http://127.0.0.1:3000/presenter";
const HOST = "127.0.0.1:3000";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const settle = async () => {
  for (let i = 0; i < 20; i++) await act(() => vi.advanceTimersByTimeAsync(5));
};
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

const handle = (id: string) => ({
  id,
  tenant: "t",
  class: "team",
  execUrl: `https://desk.example/${id}/exec`,
  hostUrl: `https://desk.example/${id}/host`,
  viewerUrl: `https://desk.example/${id}/view`,
});
const bot = (id: string, name = id) => ({ id, name, messages: [] });
const approval = (id: string, botId: string) => ({ id, botId, kind: "computer", summary: `Let ${botId} use the desk`, status: "pending" });

interface Props {
  botId: string | null;
  enabled: boolean;
}

function presenter(services: FakeAgentServices, join: (botId: string) => FakeReply | Promise<FakeReply>) {
  services.route(`GET ${BASE}/api/health`, { status: 200, body: { app: "presenter-api" } });
  services.route(`GET ${BASE}/api/bots`, { status: 200, body: { bots: [bot("scout", "Scout"), bot("rex", "Rex")] } });
  services.route(`POST ${BASE}/api/bots/`, (request) => {
    const match = /\/api\/bots\/([^/]+)\/computer\/join$/.exec(request.url);
    return match ? join(decodeURIComponent(match[1] as string)) : { status: 200, body: {} };
  });
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
  return renderHook(({ botId, enabled }: Props) => usePresenter(BASE, botId, enabled, "ABC", HOST), {
    wrapper,
    initialProps: { botId: "scout", enabled: true } as Props,
  });
}

describe("usePresenter", () => {
  test("the open bot's desk; a join that arrives after the bot changed is dropped", async () => {
    const services = installFakeAgentServices();
    const held: Record<string, (reply: FakeReply) => void> = {};
    const hook = presenter(services, (botId) => new Promise((resolve) => (held[botId] = resolve)));
    await settle();
    expect(hook.result.current.selectedBot?.name).toBe("Scout");
    expect(services.requestsTo(`POST ${BASE}/api/bots/scout/computer/join`)[0]?.json).toEqual({ memberPubkey: "ABC", knownGrant: false });

    hook.rerender({ botId: "rex", enabled: true });
    await settle();
    held.scout?.({ status: 200, body: { handle: handle("scout") } });
    await settle();
    expect(hook.result.current.computerHandle).toBeNull();
    held.rex?.({ status: 200, body: { joinUrl: "https://desk.example/s/rex", handle: handle("rex") } });
    await settle();
    expect(hook.result.current.computerHandle?.id).toBe("rex");
    expect(hook.result.current.joinUrl).toBe("https://desk.example/s/rex");
    hook.unmount();
  });

  test("a join that needs approval shows the card; allowing grants, the retried join carries the id and shows the desk", async () => {
    const services = installFakeAgentServices();
    let joins = 0;
    const hook = presenter(services, () => (++joins === 1 ? { status: 202, body: { approval: approval("ap1", "scout") } } : { status: 200, body: { handle: handle("scout") } }));
    services.route(`POST ${BASE}/api/bots/scout/approvals/`, { status: 200, body: { approval: { ...approval("ap1", "scout"), status: "allowed" } } });
    await settle();
    expect(hook.result.current.pendingApproval?.id).toBe("ap1");
    expect(pendingApprovals("scout").map((a) => a.id)).toEqual(["ap1"]);
    expect(hook.result.current.computerHandle).toBeNull();

    await act(() => hook.result.current.decideApproval("allow"));
    await settle();
    expect(hasApprovalGrant("scout", "computer")).toBe(true);
    expect(services.requestsTo(`POST ${BASE}/api/bots/scout/computer/join`)[1]?.json).toEqual({ memberPubkey: "ABC", approvalId: "ap1", knownGrant: true });
    expect(hook.result.current.pendingApproval).toBeNull();
    expect(hook.result.current.computerHandle?.id).toBe("scout");
    hook.unmount();
  });

  test("the stream: opened for the open bot, merged into the bots, reopened once 3 s after it fails, closed without a bot", async () => {
    const services = installFakeAgentServices();
    const hook = presenter(services, () => ({ status: 503 }));
    await settle();
    expect(services.streams.map((s) => s.url)).toEqual([`${BASE}/api/events`]);
    expect(hook.result.current.sseConnected).toBe(true);
    const first = services.streams[0]!;
    const event = 'data: {"kind":"bot","bot":{"id":"scout","name":"Scout Prime"}}\n\n';
    await act(async () => {
      first.push(event.slice(0, 20));
      first.push(event.slice(20));
    });
    await settle();
    expect(hook.result.current.selectedBot?.name).toBe("Scout Prime");

    await act(async () => {
      first.end("SSE stream error: reset");
    });
    expect(hook.result.current.sseConnected).toBe(false);
    await wait(2_999);
    expect(services.streams).toHaveLength(1);
    await wait(1);
    await settle();
    expect(services.streams).toHaveLength(2);
    expect(hook.result.current.sseConnected).toBe(true);

    hook.rerender({ botId: null, enabled: true });
    await settle();
    expect(services.streams[1]?.stopped).toBe(true);
    expect(hook.result.current.sseConnected).toBe(false);
    await wait(10_000);
    expect(services.streams).toHaveLength(2);
    hook.unmount();
  });

  test("turns, creation and deletion keep the cached bots; a turn's approval is kept for its bot; errors are kept", async () => {
    const services = installFakeAgentServices();
    const hook = presenter(services, () => ({ status: 503 }));
    await settle();
    services.route(`POST ${BASE}/api/bots/rex/messages`, { status: 200, body: { needsApproval: true, approval: { ...approval("ap2", "rex"), kind: "connector" } } });
    await act(() => hook.result.current.sendTurn("push", { botId: "rex", channelId: "c1" }));
    expect(services.requestsTo(`POST ${BASE}/api/bots/rex/messages`)[0]?.json).toEqual({ text: "push", memberPubkey: "abc", channelId: "c1" });
    // Scout's page is open: rex's approval waits on rex's page.
    expect(hook.result.current.pendingApproval).toBeNull();
    expect(pendingApprovals("rex").map((a) => a.id)).toEqual(["ap2"]);

    services.route(`POST ${BASE}/api/bots/scout/messages`, { status: 500, body: { error: "model offline" } });
    await act(async () => {
      await expect(hook.result.current.sendTurn("hi")).rejects.toThrow("model offline");
    });
    expect(hook.result.current.sendError).toBe("model offline");

    services.route(`POST ${BASE}/api/bots`, (request) => (request.url.endsWith("/api/bots") ? { status: 200, body: { bot: bot("nova", "Nova") } } : { status: 404 }));
    await act(async () => {
      await hook.result.current.createBot("Nova");
    });
    services.route(`DELETE ${BASE}/api/bots/scout`, { status: 204 });
    await act(() => hook.result.current.deleteBot("scout"));
    await settle();
    expect(hook.result.current.bots.map((b) => b.id)).toEqual(["rex", "nova"]);
    hook.rerender({ botId: "rex", enabled: true });
    expect(hook.result.current.pendingApproval?.id).toBe("ap2");
    hook.unmount();
  });

  test("a turn's approval that comes back after the member opened another bot shows on its own bot's page, and Allow there grants that bot", async () => {
    const services = installFakeAgentServices();
    // Each page opening joins the bot's desk; that does not answer a connector approval.
    const hook = presenter(services, (botId) => ({ status: 200, body: { handle: handle(botId) } }));
    services.route(`POST ${BASE}/api/bots/scout/approvals/`, (request) => ({ status: 200, body: { approval: { ...approval(/approvals\/([^/]+)/.exec(request.url)![1]!, "scout"), kind: "connector", status: "allowed" } } }));
    services.route(`POST ${BASE}/api/bots/scout/connector-actions`, { status: 200, body: { ok: true } });
    await settle();
    let answer: (reply: FakeReply) => void = () => {};
    services.route(`POST ${BASE}/api/bots/scout/messages`, () => new Promise<FakeReply>((resolve) => (answer = resolve)));
    let turn: Promise<void> = Promise.resolve();
    act(() => {
      turn = hook.result.current.sendTurn("open a pull request");
    });
    await settle();

    hook.rerender({ botId: "rex", enabled: true });
    await act(async () => {
      answer({ status: 200, body: { needsApproval: true, approval: { ...approval("ap9", "scout"), kind: "connector", connectorId: "github" } } });
      await turn;
    });
    await settle();
    expect(hook.result.current.pendingApproval).toBeNull();
    await act(() => hook.result.current.decideApproval("allow"));
    expect(services.requestsTo(`POST ${BASE}/api/bots/scout/approvals/`)).toHaveLength(0);
    expect(hasApprovalGrant("scout", "connector", "github")).toBe(false);

    hook.rerender({ botId: "scout", enabled: true });
    await settle();
    expect(hook.result.current.computerHandle?.id).toBe("scout");
    expect(hook.result.current.pendingApproval?.id).toBe("ap9");
    await act(() => hook.result.current.decideApproval("allow"));
    await settle();
    expect(services.requestsTo(`POST ${BASE}/api/bots/scout/approvals/ap9/decide`)[0]?.json).toEqual({ decision: "allow" });
    expect(hasApprovalGrant("scout", "connector", "github")).toBe(true);
    expect(hasApprovalGrant("rex", "connector", "github")).toBe(false);
    hook.unmount();
  });

  test("an allow the presenter answers denied or expired is no grant: the card stays and the join is not retried", async () => {
    const services = installFakeAgentServices();
    const hook = presenter(services, () => ({ status: 202, body: { approval: approval("ap1", "scout") } }));
    await settle();
    expect(hook.result.current.pendingApproval?.id).toBe("ap1");
    for (const status of ["denied", "expired"]) {
      services.route(`POST ${BASE}/api/bots/scout/approvals/`, { status: 200, body: { approval: { ...approval("ap1", "scout"), status } } });
      await act(() => hook.result.current.decideApproval("allow"));
      await settle();
      expect(hasApprovalGrant("scout", "computer")).toBe(false);
      expect(hook.result.current.pendingApproval?.id).toBe("ap1");
      expect(pendingApprovals("scout").map((a) => a.id)).toEqual(["ap1"]);
      expect(hook.result.current.approvalDeciding).toBe(false);
    }
    // Only the opening join: nothing was retried, and no later join claims a grant.
    expect(services.requestsTo(`POST ${BASE}/api/bots/scout/computer/join`).map((r) => r.json)).toEqual([{ memberPubkey: "ABC", knownGrant: false }]);
    hook.unmount();
  });
});
