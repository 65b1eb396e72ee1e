import { afterEach, describe, expect, test } from "vitest";
import { activeCommunity, registerAndActivateCommunity, switchCommunity } from "../platform/communities";
import {
  APPROVALS_KEY,
  grantApproval,
  grantedConnectorIds,
  hasApprovalGrant,
  pendingApprovals,
  removePendingApproval,
  revokeApproval,
  savePendingApproval,
} from "./approvals";
import type { Approval } from "./presenterTypes";

const home = activeCommunity().hostOrigin;
afterEach(() => switchCommunity(home));

const approval = (id: string, over: Partial<Approval> = {}): Approval => ({
  id,
  botId: "ostra",
  kind: "computer",
  summary: "Use the computer",
  status: "pending",
  createdAt: 1,
  ...over,
});

const stored = () => JSON.parse(localStorage.getItem(APPROVALS_KEY) ?? "null") as { pending: unknown[]; grants: unknown[] };

describe("approval store", () => {
  test.each([
    ["no key", null],
    ["junk JSON", "{not json"],
    ["a list", "[1,2]"],
    ["lists of junk", JSON.stringify({ pending: [1, "x", { id: 3, botId: "b", status: "pending" }], grants: [{ botId: "b", kind: "email" }] })],
  ])("%s reads as nothing", (_name, text) => {
    if (text !== null) localStorage.setItem(APPROVALS_KEY, text);
    expect(pendingApprovals()).toEqual([]);
    expect(hasApprovalGrant("b", "computer")).toBe(false);
    expect(grantedConnectorIds("b")).toEqual([]);
  });

  test("a newer pending approval replaces the one of the same bot and kind; other bots and kinds stay", () => {
    savePendingApproval(approval("a1"));
    savePendingApproval(approval("c1", { kind: "connector", connectorId: "github" }));
    savePendingApproval(approval("b1", { botId: "scout" }));
    savePendingApproval(approval("a2"));
    expect(pendingApprovals().map((a) => a.id)).toEqual(["c1", "b1", "a2"]);
    expect(pendingApprovals("ostra").map((a) => a.id)).toEqual(["c1", "a2"]);
    // One that is no longer pending only takes the old one away.
    savePendingApproval(approval("a3", { status: "allowed" }));
    removePendingApproval("b1");
    expect(pendingApprovals().map((a) => a.id)).toEqual(["c1"]);
    expect(pendingApprovals()[0]).toEqual(approval("c1", { kind: "connector", connectorId: "github" }));
  });

  test("grants by bot, kind and connector; denying github for one bot leaves the other's", () => {
    grantApproval("ostra", "connector", " github ");
    grantApproval("scout", "connector", "github");
    grantApproval("ostra", "connector", "gmail");
    grantApproval("ostra", "computer", "ignored");
    grantApproval("ostra", "computer");
    expect(stored().grants).toHaveLength(4);
    expect(grantedConnectorIds("ostra")).toEqual(["github", "gmail"]);
    expect(hasApprovalGrant("ostra", "computer", "anything")).toBe(true);

    revokeApproval("ostra", "connector", "github");
    expect(hasApprovalGrant("ostra", "connector", "github")).toBe(false);
    expect(hasApprovalGrant("scout", "connector", "github")).toBe(true);
    expect(grantedConnectorIds("ostra")).toEqual(["gmail"]);
    expect(hasApprovalGrant("ostra", "computer")).toBe(true);
  });

  test("a grant and a pending approval of one community are invisible in another, and survive its changes", () => {
    grantApproval("ostra", "computer");
    grantApproval("ostra", "connector", "github");
    savePendingApproval(approval("a1"));
    registerAndActivateCommunity({ slug: "acme" });
    expect(hasApprovalGrant("ostra", "computer")).toBe(false);
    expect(grantedConnectorIds("ostra")).toEqual([]);
    expect(pendingApprovals()).toEqual([]);
    // The same ids here touch nothing of the first community.
    savePendingApproval(approval("a2"));
    removePendingApproval("a1");
    revokeApproval("ostra", "computer");
    expect(pendingApprovals().map((a) => a.id)).toEqual(["a2"]);
    switchCommunity(home);
    expect(hasApprovalGrant("ostra", "computer")).toBe(true);
    expect(grantedConnectorIds("ostra")).toEqual(["github"]);
    expect(pendingApprovals().map((a) => a.id)).toEqual(["a1"]);
  });

  test("entries stored without a community are ignored", () => {
    localStorage.setItem(
      APPROVALS_KEY,
      JSON.stringify({
        pending: [approval("old")],
        grants: [{ botId: "ostra", kind: "computer", connectorId: "", grantedAt: 1 }],
      }),
    );
    expect(pendingApprovals()).toEqual([]);
    expect(hasApprovalGrant("ostra", "computer")).toBe(false);
  });
});
