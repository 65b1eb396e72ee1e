import { act, renderHook } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { grantApproval, hasApprovalGrant, pendingApprovals, savePendingApproval } from "./approvals";
import type { Approval, ComputerJoin, ComputerJoinOutcome, ConnectorActionOutcome } from "./presenterTypes";
import { useApprovalFlow, type ApprovalFlowOptions } from "./useApprovalFlow";

const approval = (id: string, over: Partial<Approval> = {}): Approval => ({
  id,
  botId: "scout",
  kind: "computer",
  summary: "Use the desk",
  status: "pending",
  createdAt: 1,
  ...over,
});

const join: ComputerJoin = {
  joinUrl: "https://desk.example/view",
  handle: { id: "h1", tenant: "t", class: "team", execUrl: "https://x/exec", hostUrl: "https://x/host", viewerUrl: "https://x/view" },
};

function setup(over: Partial<ApprovalFlowOptions> = {}) {
  const calls = {
    // The presenter answers with the approval as decided.
    decide: vi.fn<ApprovalFlowOptions["decidePresenterApproval"]>((_bot, id, decision) =>
      Promise.resolve({ id, status: decision === "allow" ? ("allowed" as const) : ("denied" as const) }),
    ),
    connector: vi.fn<ApprovalFlowOptions["runConnectorAction"]>(() => Promise.resolve<ConnectorActionOutcome>({ needsApproval: false })),
    join: vi.fn<ApprovalFlowOptions["joinPresenterComputer"]>(() => Promise.resolve<ComputerJoinOutcome>({ needsApproval: false, join })),
    onJoined: vi.fn(),
    onJoinCleared: vi.fn(),
  };
  const props: ApprovalFlowOptions = {
    botId: "scout",
    memberPubkey: " ABC ",
    enabled: true,
    decidePresenterApproval: calls.decide,
    runConnectorAction: calls.connector,
    joinPresenterComputer: calls.join,
    onJoined: calls.onJoined,
    onJoinCleared: calls.onJoinCleared,
    ...over,
  };
  const hook = renderHook((p: ApprovalFlowOptions) => useApprovalFlow(p), { initialProps: props });
  return { calls, hook, props };
}

describe("useApprovalFlow", () => {
  test("the bot's first stored approval is shown unless a grant covers it; another bot's is not", () => {
    savePendingApproval(approval("other", { botId: "rex" }));
    savePendingApproval(approval("c1", { kind: "connector", connectorId: "gmail" }));
    savePendingApproval(approval("k1"));
    grantApproval("scout", "connector", "gmail");
    const { hook, props } = setup();
    expect(hook.result.current.pendingApproval).toBeNull();
    expect(pendingApprovals("scout").map((a) => a.id)).toEqual(["k1"]);
    hook.rerender({ ...props, botId: "rex" });
    expect(hook.result.current.pendingApproval?.id).toBe("other");
    hook.rerender({ ...props, botId: "rex", enabled: false });
    expect(hook.result.current.pendingApproval).toBeNull();
  });

  test("allowing a computer approval grants it, retries the join with its id, and a 202 on that retry is dropped silently", async () => {
    const { calls, hook } = setup();
    act(() => hook.result.current.approvalFromJoin(approval("a1")));
    expect(hook.result.current.pendingApproval?.id).toBe("a1");
    expect(calls.onJoinCleared).toHaveBeenCalledTimes(1);

    calls.join.mockResolvedValueOnce({ needsApproval: true, approval: approval("a2") });
    await act(() => hook.result.current.decideApproval("allow"));
    expect(calls.decide).toHaveBeenCalledWith("scout", "a1", "allow");
    expect(calls.join).toHaveBeenCalledWith("scout", { memberPubkey: "ABC", approvalId: "a1" });
    expect(hasApprovalGrant("scout", "computer")).toBe(true);
    expect(hook.result.current.pendingApproval).toBeNull();
    expect(pendingApprovals()).toEqual([]);
    expect(hook.result.current.approvalDeciding).toBe(false);
    // Still not joined: the id goes with the next join, until one succeeds.
    expect(hook.result.current.joinApprovalId()).toBe("a1");
    act(() => hook.result.current.joinSucceeded(join));
    expect(calls.onJoined).toHaveBeenCalledWith(join);
    expect(hook.result.current.joinApprovalId()).toBeUndefined();
  });

  test("a retried join that succeeds shows the desk and forgets the id", async () => {
    const { calls, hook } = setup();
    act(() => hook.result.current.approvalFromJoin(approval("a1")));
    await act(() => hook.result.current.decideApproval("allow"));
    expect(calls.onJoined).toHaveBeenCalledWith(join);
    expect(hook.result.current.joinApprovalId()).toBeUndefined();
  });

  test("a connector approval: allow runs the action with the defaults and the id; deny revokes that bot's grant only", async () => {
    grantApproval("rex", "connector", "github");
    const { calls, hook } = setup();
    act(() => hook.result.current.approvalFromTurn(approval("c1", { kind: "connector" })));
    await act(() => hook.result.current.decideApproval("allow"));
    expect(calls.connector).toHaveBeenCalledWith("scout", { connectorId: "github", action: "write", approvalId: "c1" });
    expect(hasApprovalGrant("scout", "connector", "github")).toBe(true);
    expect(hook.result.current.joinApprovalId()).toBeUndefined();

    act(() => hook.result.current.approvalFromTurn(approval("c2", { kind: "connector", connectorId: "github", action: "read" })));
    // Covered by the grant just given: not shown, not kept.
    expect(hook.result.current.pendingApproval).toBeNull();
    expect(pendingApprovals()).toEqual([]);

    savePendingApproval(approval("c3", { kind: "connector" }));
    act(() => hook.result.current.approvalFromTurn(approval("c3", { kind: "connector", connectorId: "gmail" })));
    await act(() => hook.result.current.decideApproval("deny"));
    expect(calls.decide).toHaveBeenLastCalledWith("scout", "c3", "deny");
    expect(hasApprovalGrant("scout", "connector", "github")).toBe(true);
    act(() => hook.result.current.approvalFromTurn(approval("c4", { kind: "connector" })));
    await act(() => hook.result.current.decideApproval("deny"));
    expect(hasApprovalGrant("scout", "connector", "github")).toBe(false);
    expect(hasApprovalGrant("rex", "connector", "github")).toBe(true);
    expect(hook.result.current.pendingApproval).toBeNull();
  });

  test("a failed decision keeps the card and the stored approval; a failed retry keeps the grant and the id", async () => {
    const { calls, hook } = setup();
    act(() => hook.result.current.approvalFromJoin(approval("a1")));
    calls.decide.mockRejectedValueOnce(new Error("presenter down"));
    await act(() => hook.result.current.decideApproval("allow"));
    expect(hook.result.current.pendingApproval?.id).toBe("a1");
    expect(pendingApprovals().map((a) => a.id)).toEqual(["a1"]);
    expect(hasApprovalGrant("scout", "computer")).toBe(false);
    expect(calls.join).not.toHaveBeenCalled();

    calls.join.mockRejectedValueOnce(new Error("join failed"));
    await act(() => hook.result.current.decideApproval("allow"));
    expect(hasApprovalGrant("scout", "computer")).toBe(true);
    expect(hook.result.current.joinApprovalId()).toBe("a1");
    expect(hook.result.current.pendingApproval).toBeNull();
    expect(hook.result.current.approvalDeciding).toBe(false);

    // Any denial later forgets the id.
    act(() => hook.result.current.approvalFromTurn(approval("a3", { kind: "connector", connectorId: "gmail" })));
    await act(() => hook.result.current.decideApproval("deny"));
    expect(hook.result.current.joinApprovalId()).toBeUndefined();
  });

  test("both buttons' state: deciding while the decision travels, and a second decision meanwhile does nothing", async () => {
    let finish: (value: Pick<Approval, "id" | "status">) => void = () => {};
    const { calls, hook } = setup();
    calls.decide.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    act(() => hook.result.current.approvalFromTurn(approval("a1")));
    let first: Promise<void> = Promise.resolve();
    act(() => {
      first = hook.result.current.decideApproval("deny");
    });
    expect(hook.result.current.approvalDeciding).toBe(true);
    await act(() => hook.result.current.decideApproval("allow"));
    expect(calls.decide).toHaveBeenCalledTimes(1);
    await act(async () => {
      finish({ id: "a1", status: "denied" });
      await first;
    });
    expect(hook.result.current.approvalDeciding).toBe(false);
    expect(hook.result.current.pendingApproval).toBeNull();
  });
});
