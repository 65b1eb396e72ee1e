import { describe, expect, test } from "vitest";
import { PreviewIdentityRequiredError } from "../../platform/identity";
import {
  hasTimedOut,
  isCommunitySwitchPending,
  isInboxWaiting,
  isMembershipGateBlocking,
  isRelayReadyForTenant,
  membershipGateScreen,
  needsInvite,
  shouldShowJoinFlow,
  type GateState,
} from "./gate";

const A = "wss://a.example.com";
const B = "wss://b.example.com";

// A member of a remote community, everything settled.
const member: GateState = {
  remoteTenant: true,
  identityReady: true,
  identitySettled: true,
  pubkey: "k",
  previewHost: false,
  loading: false,
  loaded: true,
  hasMember: true,
  explicitJoin: false,
  tenantUrl: A,
  activeTenantUrl: A,
};
const stranger: GateState = { ...member, hasMember: false };
const failedLoad: GateState = { ...member, hasMember: false, error: new Error("boom") };

describe("gate state to screen", () => {
  // The screen the shell draws: blocking is the gate's own (no switch pending here).
  const screen = (state: GateState) => membershipGateScreen({ ...state, blocking: isMembershipGateBlocking(state) });

  test.each<[string, GateState, string | null]>([
    ["an active member", member, null],
    ["a loopback community without membership", { ...stranger, remoteTenant: false, loaded: false }, null],
    ["a loopback community while the identity is not ready", { ...stranger, remoteTenant: false, identityReady: false }, null],
    ["the preview identity failed", { ...member, identityError: new PreviewIdentityRequiredError() }, "preview-identity-required"],
    ["the preview identity failed on loopback", { ...member, remoteTenant: false, identityError: new PreviewIdentityRequiredError() }, "preview-identity-required"],
    ["a preview host and no member", { ...stranger, previewHost: true }, "preview-identity-required"],
    ["a preview host and no member who asked to join", { ...stranger, previewHost: true, explicitJoin: true }, "invite-redeem"],
    ["no key yet", { ...member, pubkey: null }, "loading"],
    ["identity not ready", { ...member, identityReady: false }, "loading"],
    ["membership loading", { ...member, hasMember: false, loading: true, loaded: false }, "loading"],
    ["membership failed", failedLoad, "directory-error"],
    ["membership failed, member chose to join", { ...failedLoad, explicitJoin: true }, "invite-redeem"],
    ["no member (404)", stranger, "invite-redeem"],
    ["an inactive member", { ...member, hasMember: false }, "invite-redeem"],
  ])("%s", (_name, state, expected) => {
    expect(screen(state)).toBe(expected);
  });

  test("a pending switch blocks a member behind the loading screen", () => {
    expect(membershipGateScreen({ ...member, blocking: true })).toBe("loading");
  });

  test("join flow and invite need", () => {
    expect(shouldShowJoinFlow(" ABC ", false, member)).toBe(true);
    expect(shouldShowJoinFlow("  ", false, member)).toBe(false);
    expect(shouldShowJoinFlow("", true, member)).toBe(true);
    expect(shouldShowJoinFlow("", false, stranger)).toBe(true);
    expect(shouldShowJoinFlow("", false, { ...stranger, previewHost: true })).toBe(false);
    expect(shouldShowJoinFlow("", false, { ...stranger, loaded: false })).toBe(false);
    expect(shouldShowJoinFlow("", false, { ...stranger, remoteTenant: false })).toBe(false);

    expect(needsInvite(stranger, false, null)).toBe(true);
    expect(needsInvite(stranger, true, null)).toBe(false);
    expect(needsInvite(stranger, false, "ABC")).toBe(false);
    expect(needsInvite(member, false, null)).toBe(false);
    expect(needsInvite({ ...stranger, remoteTenant: false }, false, null)).toBe(false);
  });
});

describe("relay readiness and a pending switch", () => {
  test.each<[Partial<GateState>, boolean]>([
    [{ connectionState: "connected", channelsLoading: false }, true],
    [{ connectionState: "connected", channelsLoading: true }, false],
    [{ connectionState: "connected" }, false],
    [{ connectionState: null }, true],
    [{ connectionState: "connecting" }, false],
    [{ connectionState: "authenticating" }, false],
    [{ connectionState: "disconnected" }, false],
    [{ connectionState: "error" }, true],
    [{ connectionState: "connected", channelsLoading: false, boundTenantUrl: B }, false],
    [{ connectionState: "connected", channelsLoading: false, boundTenantUrl: "" }, true],
  ])("isRelayReadyForTenant %j: %j", (change, ready) => {
    expect(isRelayReadyForTenant({ activeTenantUrl: A, boundTenantUrl: A, ...change })).toBe(ready);
  });

  const settled: GateState = {
    ...member,
    pending: true,
    transitionStartedAt: 1_000,
    dataUpdatedAt: 2_000,
    connectionState: "connected",
    channelsLoading: false,
    boundTenantUrl: A,
    rosterReadyForActiveHost: true,
    channelsReadyForActiveHost: true,
  };

  test.each<[string, Partial<GateState>, boolean]>([
    ["not pending", { pending: false, connectionState: "connecting" }, false],
    ["everything settled for a member", {}, false],
    ["the membership answer belongs to the previous community", { tenantUrl: B }, true],
    ["the membership answer is older than the switch, relay connected", { dataUpdatedAt: 500 }, true],
    ["no membership answer yet", { dataUpdatedAt: undefined }, true],
    ["no transition start: answer age does not matter", { transitionStartedAt: 0, dataUpdatedAt: 0 }, false],
    ["the relay still holds the previous community", { boundTenantUrl: B }, true],
    ["the relay is logging in", { connectionState: "authenticating" }, true],
    ["the roster is not ready", { rosterReadyForActiveHost: false }, true],
    ["the roster readiness unknown", { rosterReadyForActiveHost: undefined }, false],
    ["the channels are not ready", { channelsReadyForActiveHost: false }, true],
    ["a non-member whose membership loaded", { hasMember: false }, false],
    ["a non-member whose membership is still unknown", { hasMember: false, loaded: false }, true],
    // A loopback community has no membership to wait for.
    ["a local tenant once the relay is ready", { remoteTenant: false, hasMember: false, loaded: false, dataUpdatedAt: 0 }, false],
    ["a local tenant while the relay connects", { remoteTenant: false, connectionState: "connecting" }, true],
  ])("%s", (_name, change, pending) => {
    expect(isCommunitySwitchPending({ ...settled, ...change })).toBe(pending);
  });

  test.each([
    [0, 1e12, undefined, false],
    [1_000, 15_999, undefined, false],
    [1_000, 16_000, undefined, true],
    [1_000, 1_500, 500, true],
    [-5, 1e12, undefined, false],
  ])("hasTimedOut(%j, %j, %j) = %j", (start, now, limit, timedOut) => {
    expect(hasTimedOut(start, now, limit)).toBe(timedOut);
  });

  test.each([
    [{ empty: false, identityReady: false }, false],
    [{ empty: true, identityReady: false }, true],
    [{ empty: true, identityReady: true, connectionState: "connecting" as const }, true],
    [{ empty: true, identityReady: true, connectionState: "disconnected" as const }, true],
    [{ empty: true, identityReady: true, connectionState: "connected" as const, channelsLoading: true }, true],
    [{ empty: true, identityReady: true, connectionState: "connected" as const, channelsLoading: false }, false],
    [{ empty: true, identityReady: true, connectionState: "error" as const }, false],
  ])("isInboxWaiting %j: %j", (state, waiting) => {
    expect(isInboxWaiting(state)).toBe(waiting);
  });
});
