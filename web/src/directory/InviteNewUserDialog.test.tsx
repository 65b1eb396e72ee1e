import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeDirectory, type FakeDirectory } from "../../test/fake-directory";
import { inviteJoinUrl } from "./client";
import { renderWithQueries } from "./panels/testPanels";
import { registerAndActivateCommunity } from "../platform/communities";
import { resolveServiceConfig } from "../platform/serviceConfig";
import { InviteNewUserDialog } from "./InviteNewUserDialog";
import { wholeClick } from "../../test/clicks";

const ME = "a".repeat(64);
let directory: FakeDirectory;
let community = 0;
beforeEach(() => {
  registerAndActivateCommunity({ slug: `inviteco${(community += 1)}` });
  directory = installFakeDirectory();
});
afterEach(() => vi.unstubAllGlobals());

const byTestId = (id: string) => screen.getByTestId(id);
const submit = () => byTestId("invite-new-user-submit") as HTMLButtonElement;
const type = (id: string, value: string) => fireEvent.change(byTestId(id), { target: { value } });

function fill(email = " new@ex.com ") {
  type("invite-new-user-first-name", "Nia");
  type("invite-new-user-last-name", "Oduya");
  type("invite-new-user-email", email);
}

function clipboard(writeText: (text: string) => Promise<void>) {
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
}

describe("InviteNewUserDialog", () => {
  test("needs both names and an address; sends the trimmed address and role only; shows code and link", async () => {
    directory.route("POST /invites", { body: { code: "K7Q2", email: "new@ex.com" } });
    const writeText = vi.fn().mockResolvedValue(undefined);
    clipboard(writeText);
    const { client } = renderWithQueries(<InviteNewUserDialog open onClose={() => undefined} ownKey={ME} />);
    const invalidated = vi.spyOn(client, "invalidateQueries");
    expect(document.activeElement).toBe(byTestId("invite-new-user-first-name"));
    expect((byTestId("invite-new-user-role") as HTMLSelectElement).value).toBe("builder");
    type("invite-new-user-first-name", "Nia");
    type("invite-new-user-email", "new@ex.com");
    expect(submit().disabled).toBe(true);
    type("invite-new-user-last-name", "  ");
    expect(submit().disabled).toBe(true);
    fill();
    fireEvent.change(byTestId("invite-new-user-role"), { target: { value: "sales" } });
    fireEvent.click(submit());
    expect(submit().textContent).toBe("Sending…");
    expect((await screen.findByTestId("invite-new-user-code")).textContent).toBe("K7Q2");
    expect(directory.requests.map((r) => r.body)).toEqual([{ email: "new@ex.com", appRole: "sales" }]);
    expect(invalidated.mock.calls.map(([filters]) => filters?.queryKey)).toEqual([["directory-invites"], ["directory-roster"]]);
    expect(byTestId("invite-new-user-sent").textContent).toContain("Email delivered to new@ex.com. They can also use the code or link below if needed.");

    fireEvent.click(byTestId("invite-new-user-copy-link"));
    await waitFor(() => expect(byTestId("invite-new-user-copy-link").textContent).toBe("Copied"));
    expect(writeText).toHaveBeenCalledWith(inviteJoinUrl(resolveServiceConfig().kavelPublicHost, "K7Q2"));
  });

  test("a refusal reads as the directory's membership text and the form stays", async () => {
    directory.route("POST /invites", { status: 409, body: { error: "invite_already_pending" } });
    renderWithQueries(<InviteNewUserDialog open onClose={() => undefined} ownKey={ME} />);
    fill();
    fireEvent.click(submit());
    expect((await screen.findByTestId("invite-new-user-error")).textContent).toBe("A pending invite already exists for this email.");
    expect(screen.queryByTestId("invite-new-user-sent")).toBeNull();
    expect(submit().disabled).toBe(false);
  });

  test.each<[string, unknown]>([
    ["no code", { email: "new@ex.com" }],
    ["a code that is an object", { code: { value: "K7Q2" } }],
    ["an empty code", { code: "" }],
    ["a body that is no object", ["K7Q2"]],
  ])("a success with %s is an error, never \"Invite sent\"", async (_name, body) => {
    directory.route("POST /invites", { body });
    renderWithQueries(<InviteNewUserDialog open onClose={() => undefined} ownKey={ME} />);
    fill();
    fireEvent.click(submit());
    expect((await screen.findByTestId("invite-new-user-error")).textContent).toBe("The directory answered without an invite code.");
    expect(screen.queryByTestId("invite-new-user-sent")).toBeNull();
    expect(submit().disabled).toBe(false);
  });

  test("a refused clipboard gives no Copied", async () => {
    directory.route("POST /invites", { body: { code: "K7Q2" } });
    const writeText = vi.fn().mockRejectedValue(new Error("denied"));
    clipboard(writeText);
    renderWithQueries(<InviteNewUserDialog open onClose={() => undefined} ownKey={ME} />);
    fill();
    fireEvent.click(submit());
    fireEvent.click(await screen.findByTestId("invite-new-user-copy-code"));
    await act(async () => {});
    expect(writeText).toHaveBeenCalledWith("K7Q2");
    expect(byTestId("invite-new-user-copy-code").textContent).toBe("Copy code");
  });

  test("an initial address is filled in and focused; Escape, the backdrop and Done close, a click inside does not", async () => {
    directory.route("POST /invites", { body: { code: "K7Q2" } });
    const onClose = vi.fn();
    const { rerender } = renderWithQueries(<InviteNewUserDialog open onClose={onClose} ownKey={ME} initialEmail="cy@ex.com" />);
    const email = byTestId("invite-new-user-email") as HTMLInputElement;
    expect([email.value, document.activeElement]).toEqual(["cy@ex.com", email]);
    fireEvent.click(byTestId("invite-new-user-modal"));
    expect(onClose).not.toHaveBeenCalled();
    wholeClick(byTestId("invite-new-user-modal").parentElement!);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);

    // Opened again, everything starts over.
    type("invite-new-user-first-name", "Cy");
    rerender(<InviteNewUserDialog open={false} onClose={onClose} ownKey={ME} initialEmail="cy@ex.com" />);
    rerender(<InviteNewUserDialog open onClose={onClose} ownKey={ME} initialEmail="cy@ex.com" />);
    expect((byTestId("invite-new-user-first-name") as HTMLInputElement).value).toBe("");
    fill("cy@ex.com");
    fireEvent.click(submit());
    fireEvent.click(await screen.findByTestId("invite-new-user-done"));
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});
