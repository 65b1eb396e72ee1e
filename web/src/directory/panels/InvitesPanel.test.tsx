import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeDirectory, type FakeDirectory } from "../../../test/fake-directory";
import { registerAndActivateCommunity } from "../../platform/communities";
import { resolveServiceConfig } from "../../platform/serviceConfig";
import { getSettings, updateSettings } from "../../platform/settings";
import { communitySessionKey } from "../../chat/community/keys";
import { storeRosterRows } from "../../chat/community/rosterCache";
import { inviteJoinUrl, type Invite, type Member } from "../client";
import { InvitesPanel } from "./InvitesPanel";
import { renderWithQueries } from "./testPanels";

const ME = "a".repeat(64);
const ALIAS = "b".repeat(64);
const BOB = "c".repeat(64);
const TWIN = "d".repeat(64);
const member = (pubkey: string, email: string, displayName: string, appRole = "builder"): Member => ({ pubkey, email, displayName, appRole, appStatus: "active" });
const invite = (id: string, email: string, fields: Partial<Invite> = {}): Invite => ({ id, email, appRole: "sales", code: `CODE-${id}`, expiresAt: "2027-01-02T12:00:00.000Z", ...fields });

// The viewer, a plus-address of the viewer's mailbox under another key, the viewer's mailbox in
// capitals under another key, and Bob.
const ROSTER = [member(ME, "ana@ex.com", "Ana", "admin"), member(ALIAS, "ana+test@ex.com", "Ana Test"), member(TWIN, "ANA@ex.com", "Ana Two"), member(BOB, "bob@ex.com", "Bob")];
const INVITES = [invite("i-bob", " Bob@ex.com "), invite("i-cy", "cy@ex.com"), invite("i-done", "dee@ex.com", { redeemedAt: "2026-01-01T00:00:00Z" })];

let directory: FakeDirectory;
let community = 0;
beforeEach(() => {
  registerAndActivateCommunity({ slug: `invitesco${(community += 1)}` });
  directory = installFakeDirectory();
});

afterEach(() => vi.unstubAllGlobals());

const byTestId = (id: string) => screen.getByTestId(id);
const sent = (method: string, path?: string) => directory.requests.filter((r) => r.method === method && (path === undefined || r.path === path));
const teammateLabels = () =>
  within(byTestId("settings-members-table"))
    .queryAllByText(/.+/, { selector: ".font-medium" })
    .map((e) => e.textContent);

function answer(roster: Member[] | { status: number; body: unknown }, invites: Invite[] = INVITES) {
  directory.route("GET /members/roster", Array.isArray(roster) ? { body: { members: roster } } : roster);
  directory.route("GET /invites", { body: { invites } });
  directory.route("POST /invites/revoke", { body: { revoked: true } });
  directory.route(`DELETE /members/${ALIAS}`, { body: {} });
}

describe("the invites panel for an admin", () => {
  test("shows teammates without plus-aliases, and only pending invites; no removal of self or own mailbox", async () => {
    answer(ROSTER);
    renderWithQueries(<InvitesPanel pubkey={ME} appRole="admin" />);
    await waitFor(() => expect(teammateLabels()).toEqual(["Ana", "Ana Two", "Bob"]));
    expect(screen.queryByTestId(`settings-remove-member-${ME}`)).toBeNull();
    expect(screen.queryByTestId(`settings-remove-member-${TWIN}`)).toBeNull();
    expect(byTestId(`settings-remove-member-${BOB}`).getAttribute("aria-label")).toBe("Remove Bob");
    await screen.findByTestId("settings-revoke-invite-i-cy");
    expect(screen.queryByTestId("settings-revoke-invite-i-bob")).toBeNull();
    expect(screen.queryByTestId("settings-revoke-invite-i-done")).toBeNull();
    expect(screen.getByText("cy@ex.com").parentElement!.textContent).toMatch(/^cy@ex\.comsales · CODE-i-cy · expires /);
    expect(screen.queryByTestId("settings-claim-admin-group")).toBeNull();
  });

  test("clean-ups revoke the teammate's invite and remove the plus-alias once each, though the answers come twice", async () => {
    answer(ROSTER);
    const { client } = renderWithQueries(<InvitesPanel pubkey={ME} appRole="admin" />);
    await waitFor(() => expect(sent("POST", "/directory/invites/revoke")).toHaveLength(1));
    await waitFor(() => expect(sent("DELETE")).toHaveLength(1));
    expect(sent("POST", "/directory/invites/revoke")[0]!.body).toEqual({ id: "i-bob" });
    expect(sent("DELETE")[0]!.path).toBe(`/directory/members/${ALIAS}`);

    const asked = sent("GET", "/directory/members/roster").length;
    await act(async () => void (await client.refetchQueries()));
    await waitFor(() => expect(sent("GET", "/directory/members/roster").length).toBeGreaterThan(asked));
    await act(async () => {});
    expect(sent("POST", "/directory/invites/revoke")).toHaveLength(1);
    expect(sent("DELETE")).toHaveLength(1);
  });

  test("rows kept from an earlier session are shown after a failure, but nothing is revoked or removed by them", async () => {
    storeRosterRows(communitySessionKey(ME, resolveServiceConfig().tenantUrl), ROSTER);
    answer({ status: 503, body: { error: "unavailable", message: "Directory is down" } });
    renderWithQueries(<InvitesPanel pubkey={ME} appRole="admin" />);
    await waitFor(() => expect(byTestId("settings-members-table").textContent).toContain("Could not load teammatesDirectory is down"));
    expect(teammateLabels()).toContain("Bob");
    await screen.findByTestId("settings-revoke-invite-i-cy");
    await act(async () => {});
    expect(sent("POST", "/directory/invites/revoke")).toEqual([]);
    expect(sent("DELETE")).toEqual([]);
    expect(screen.queryByTestId("settings-claim-admin-group")).toBeNull();
  });

  test("an invite is sent with the chosen role; its code and link are copied; a refused one says why and is forgotten", async () => {
    answer([member(ME, "ana@ex.com", "Ana", "admin")], []);
    directory.route("POST /invites", { body: { code: "K7Q2", email: "new@ex.com" } });
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    renderWithQueries(<InvitesPanel pubkey={ME} appRole="builder" />);
    const email = (await screen.findByTestId("settings-invite-email")) as HTMLInputElement;
    expect((byTestId("settings-invite-role") as HTMLSelectElement).value).toBe("builder");
    expect((byTestId("settings-create-invite") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(email, { target: { value: " new@ex.com " } });
    fireEvent.change(byTestId("settings-invite-role"), { target: { value: "support" } });
    fireEvent.click(byTestId("settings-create-invite"));
    expect(byTestId("settings-create-invite").textContent).toBe("Sending…");
    expect((await screen.findByTestId("settings-invite-code")).textContent).toBe("K7Q2");
    expect(sent("POST", "/directory/invites")[0]!.body).toEqual({ email: "new@ex.com", appRole: "support" });
    expect(email.value).toBe("");
    expect(screen.getByText("Email delivered to new@ex.com. They can also use the code or link below if needed.")).toBeTruthy();

    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    try {
      fireEvent.click(byTestId("settings-copy-invite-link"));
      await act(async () => {});
      expect(writeText).toHaveBeenCalledWith(inviteJoinUrl(resolveServiceConfig().kavelPublicHost, "K7Q2"));
      expect(byTestId("settings-copy-invite-link").textContent).toBe("Copied");
      act(() => void vi.advanceTimersByTime(1_499));
      expect(byTestId("settings-copy-invite-link").textContent).toBe("Copied");
      act(() => void vi.advanceTimersByTime(1));
      expect(byTestId("settings-copy-invite-link").textContent).toBe("Copy link");
    } finally {
      vi.useRealTimers();
    }
    fireEvent.click(byTestId("settings-copy-invite-code"));
    await waitFor(() => expect(writeText).toHaveBeenLastCalledWith("K7Q2"));

    directory.route("POST /invites", { status: 409, body: { error: "invite_already_pending" } });
    fireEvent.change(email, { target: { value: "new@ex.com" } });
    fireEvent.click(byTestId("settings-create-invite"));
    expect((await screen.findByRole("alert")).textContent).toBe("A pending invite already exists for this email.");
    expect(screen.queryByTestId("settings-invite-code")).toBeNull();
    expect(email.value).toBe("new@ex.com");
  });

  test("teammates without a display name are labelled by their address once", async () => {
    const CY = "e".repeat(64);
    answer([member(ME, "ana@ex.com", "Ana", "admin"), member(BOB, "bob@ex.com", ""), member(CY, "cy@ex.com", "  ")], []);
    renderWithQueries(<InvitesPanel pubkey={ME} appRole="admin" />);
    await waitFor(() => expect(teammateLabels()).toEqual(["Ana", "bob@ex.com", "cy@ex.com"]));
  });

  test("revoke and remove ask first, act only on yes, and show their failures", async () => {
    answer([member(ME, "ana@ex.com", "Ana", "admin"), member(BOB, "bob@ex.com", "  ")], [invite("i-cy", "cy@ex.com")]);
    directory.route(`DELETE /members/${BOB}`, { status: 403, body: { error: "admin_required", message: "Admins only" } });
    const confirm = vi.fn().mockReturnValue(false);
    vi.stubGlobal("confirm", confirm);
    renderWithQueries(<InvitesPanel pubkey={ME} appRole="admin" />);
    fireEvent.click(await screen.findByTestId("settings-revoke-invite-i-cy"));
    fireEvent.click(byTestId(`settings-remove-member-${BOB}`));
    expect(confirm.mock.calls).toEqual([
      ["Revoke pending invite for cy@ex.com? They will no longer be able to use this code."],
      ["Remove bob@ex.com from this community? They will lose access until invited again."],
    ]);
    expect(byTestId(`settings-remove-member-${BOB}`).getAttribute("aria-label")).toBe("Remove bob@ex.com");
    expect([...sent("POST"), ...sent("DELETE")]).toEqual([]);

    confirm.mockReturnValue(true);
    fireEvent.click(byTestId(`settings-remove-member-${BOB}`));
    expect(byTestId(`settings-remove-member-${BOB}`).textContent).toBe("…");
    expect((await screen.findByRole("alert")).textContent).toBe("Admins only");
    fireEvent.click(byTestId("settings-revoke-invite-i-cy"));
    await waitFor(() => expect(sent("POST", "/directory/invites/revoke")[0]?.body).toEqual({ id: "i-cy" }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });
});

describe("the invites panel for a member without rights", () => {
  test("after a failed roster with nothing kept, Claim admin is offered and claims with the profile", async () => {
    updateSettings({ ...getSettings(), profile: { ...getSettings().profile, displayName: " Ana ", email: "" } });
    answer({ status: 500, body: {} });
    directory.route("POST /members/claim-admin", { status: 403, body: { error: "forbidden", message: "This community already has an admin." } });
    renderWithQueries(<InvitesPanel pubkey={ME} appRole="support" />);
    fireEvent.click(await screen.findByTestId("settings-claim-admin"));
    expect((await screen.findByRole("alert")).textContent).toBe("This community already has an admin.");
    expect(byTestId("settings-members-table").textContent).not.toContain("Could not load teammates");

    directory.route("POST /members/claim-admin", { body: { member: member(ME, "", "Ana", "admin") } });
    answer([member(ME, "", "Ana", "admin")]);
    const asked = sent("GET", "/directory/members/roster").length;
    fireEvent.click(byTestId("settings-claim-admin"));
    await waitFor(() => expect(sent("GET", "/directory/members/roster").length).toBe(asked + 1));
    expect(sent("POST", "/directory/members/claim-admin").map((r) => r.body)).toEqual([{ displayName: "Ana" }, { displayName: "Ana" }]);
    expect(screen.queryByRole("alert")).toBeNull();
    // Teammates are shown now: nothing more to claim; nor are invites asked for without rights.
    await waitFor(() => expect(screen.queryByTestId("settings-claim-admin-group")).toBeNull());
    expect(sent("GET", "/directory/invites")).toEqual([]);
    expect(screen.queryByTestId("settings-invite-email")).toBeNull();
  });

  test("the join row shows with a join action and calls it", async () => {
    answer([member(BOB, "bob@ex.com", "Bob")]);
    const onJoin = vi.fn();
    renderWithQueries(<InvitesPanel pubkey={ME} appRole="sales" onJoinCommunity={onJoin} />);
    fireEvent.click(await screen.findByTestId("settings-join-community"));
    expect(onJoin).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(teammateLabels()).toEqual(["Bob"]));
  });
});
