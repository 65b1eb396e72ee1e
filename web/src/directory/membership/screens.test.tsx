import { beforeEach, describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { DEFAULT_TENANT_HOST as T } from "../../platform/buildConfig";
import { activeCommunity, switchCommunity, defaultHostRegistry } from "../../platform/communities";
import { CommunitySwitchOverlay, MembershipErrorScreen, PreviewIdentityRequiredScreen } from "./screens";
import { JoinCommunityDialog } from "./JoinCommunityDialog";

const text = (id: string) => screen.getByTestId(id).textContent;
const input = (id: string) => screen.getByTestId(id) as HTMLInputElement;

describe("gate screens", () => {
  test("the overlay: checking or connecting, and the time-out line with the actions given", () => {
    const { rerender } = render(<CommunitySwitchOverlay communityHost="b.example.com" />);
    expect(text("membership-gate-loading")).toContain("Checking community membership");
    expect(text("membership-gate-loading")).toContain("Verifying your access to b.example.com…");
    expect(screen.queryByTestId("membership-gate-timeout")).toBeNull();

    const onRetry = vi.fn();
    rerender(<CommunitySwitchOverlay communityHost="b.example.com" reconnecting timedOut onRetry={onRetry} />);
    expect(text("membership-gate-loading")).toContain("Connecting to community");
    expect(text("membership-gate-loading")).toContain("Opening b.example.com…");
    expect(text("membership-gate-timeout")).toContain("This is taking longer than expected. Retry the connection or reload.");
    fireEvent.click(screen.getByTestId("membership-gate-timeout-retry"));
    expect(onRetry).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId("membership-gate-timeout-reload")).toBeNull();
  });

  test("the directory error and preview identity screens", () => {
    const onRetry = vi.fn();
    const onJoinWithInvite = vi.fn();
    render(<MembershipErrorScreen communityHost="b.example.com" message="Directory request failed" onRetry={onRetry} onJoinWithInvite={onJoinWithInvite} />);
    expect(text("membership-gate-error")).toContain("Could not reach community directory");
    expect(text("membership-gate-error")).toContain("We could not verify membership for b.example.com.");
    expect(text("membership-gate-error-message")).toBe("Directory request failed");
    fireEvent.click(screen.getByTestId("membership-gate-retry"));
    fireEvent.click(screen.getByTestId("membership-gate-join"));
    expect([onRetry.mock.calls.length, onJoinWithInvite.mock.calls.length]).toEqual([1, 1]);

    render(<PreviewIdentityRequiredScreen communityHost="p.example.com" message="no mapping" onRetry={onRetry} />);
    expect(text("preview-identity-required")).toContain("We could not load it for p.example.com.");
    expect(text("preview-identity-required-message")).toBe("no mapping");
    expect(screen.getByTestId("preview-identity-required-retry").textContent).toBe("Retry");
  });
});

// The directory's answer to a redemption, held until `answer` is called.
function holdRedeem() {
  const calls: { url: string; body: unknown }[] = [];
  let answer: (response: Response) => void = () => {};
  vi.stubGlobal(
    "fetch",
    vi.fn((url: string, init: RequestInit) => {
      calls.push({ url, body: JSON.parse(String(init.body)) as unknown });
      return new Promise<Response>((resolve) => (answer = resolve));
    }),
  );
  return { calls, answer: (status: number, body: unknown) => answer(new Response(JSON.stringify(body), { status })) };
}

describe("JoinCommunityDialog", () => {
  beforeEach(() => {
    switchCommunity(defaultHostRegistry().activeHostOrigin, { notify: false });
  });

  test("a pasted join link fills both fields; submit redeems, busy until the answer, then switches and completes", async () => {
    const onComplete = vi.fn();
    const redeem = holdRedeem();
    render(<JoinCommunityDialog pubkey="k1" onComplete={onComplete} onDismiss={() => {}} />);
    expect(input("onboarding-community-host").value).toBe("");
    expect(input("onboarding-community-host").placeholder).toBe(`your-community.${T}`);

    fireEvent.change(input("onboarding-invite-code"), { target: { value: `https://team-b.${T}/join?code=ab12cd` } });
    expect(input("onboarding-invite-code").value).toBe("AB12CD");
    expect(input("onboarding-community-host").value).toBe(`team-b.${T}`);
    fireEvent.change(input("onboarding-display-name"), { target: { value: "  Ann " } });

    fireEvent.submit(screen.getByTestId("community-onboarding"));
    expect(screen.getByTestId("onboarding-submit").textContent).toBe("Joining…");
    for (const id of ["onboarding-community-host", "onboarding-invite-code", "onboarding-display-name", "onboarding-submit", "onboarding-cancel"])
      expect(input(id).disabled).toBe(true);
    expect(input("onboarding-dismiss").disabled).toBe(false);
    expect(redeem.calls).toEqual([{ url: `https://team-b.${T}/directory/invites/redeem`, body: { code: "AB12CD", pubkey: "k1", displayName: "Ann" } }]);

    await act(async () => redeem.answer(200, { member: { appStatus: "active" } }));
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(activeCommunity().host).toBe(`team-b.${T}`);
    expect(screen.getByTestId("onboarding-submit").textContent).toBe("Redeem invite");
  });

  test.each([
    ["", "ABC", "Enter a community URL"],
    ["evil.example.net", "ABC", `Not a community Host: evil.example.net. Use something like your-community.${T}`],
    [`team-b.${T}`, "   ", "Enter an invite code"],
  ])("host %j and code %j are refused before any request: %j", (host, code, message) => {
    const redeem = holdRedeem();
    render(<JoinCommunityDialog pubkey="k1" initialHost={host} onComplete={() => {}} />);
    fireEvent.change(input("onboarding-invite-code"), { target: { value: code } });
    fireEvent.submit(screen.getByTestId("community-onboarding"));
    expect(text("onboarding-error")).toBe(message);
    expect(redeem.calls).toHaveLength(0);
  });

  test("a refused code keeps the dialog and its fields, with the directory's text", async () => {
    const onComplete = vi.fn();
    const redeem = holdRedeem();
    render(<JoinCommunityDialog pubkey="k1" initialHost={`team-b.${T}`} initialCode="nope" dismissible={false} onComplete={onComplete} />);
    expect(screen.queryByTestId("onboarding-dismiss")).toBeNull();
    expect(screen.queryByTestId("onboarding-cancel")).toBeNull();
    expect(input("onboarding-invite-code").value).toBe("NOPE");
    fireEvent.submit(screen.getByTestId("community-onboarding"));
    await act(async () => redeem.answer(404, { error: "invite_not_found" }));
    expect(text("onboarding-error")).toBe(
      `Invite not found on team-b.${T}. Morvale codes live on morvale.${T} — enter that Host in Community URL (or open a join link with host=) before redeeming.`,
    );
    expect(onComplete).not.toHaveBeenCalled();
    expect(input("onboarding-invite-code").value).toBe("NOPE");
    expect(input("onboarding-submit").disabled).toBe(false);
  });

  test("new initial props give both fields again", () => {
    const { rerender } = render(<JoinCommunityDialog pubkey="k1" initialCode="one" onComplete={() => {}} />);
    fireEvent.change(input("onboarding-community-host"), { target: { value: "typed" } });
    rerender(<JoinCommunityDialog pubkey="k1" initialCode="two" initialHost={`team-c.${T}`} onComplete={() => {}} />);
    expect(input("onboarding-invite-code").value).toBe("TWO");
    expect(input("onboarding-community-host").value).toBe(`team-c.${T}`);
  });
});
