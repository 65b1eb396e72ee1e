import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeDirectory, type FakeDirectory } from "../../../test/fake-directory";
import { BrainAccessMatrix } from "./BrainAccessMatrix";
import { BrainAccessPanel } from "./BrainAccessPanel";
import { renderWithQueries } from "./testPanels";

const KEY = "c".repeat(64);
const ALL = { ai_chat: true, channels: true, dms: true, directory: true, usage: true, bot_private: true };
const CHAT_ONLY = { ai_chat: true, channels: false, dms: false, directory: false, usage: false, bot_private: false };

let directory: FakeDirectory;
beforeEach(() => {
  directory = installFakeDirectory();
});

function renderPanel(pubkey: string | null = KEY) {
  renderWithQueries(<BrainAccessPanel identityPubkey={pubkey} />);
}

const box = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const rowLabels = () => screen.getAllByRole("row").slice(1).map((row) => row.querySelector("th")!.textContent);
const puts = () => directory.requests.filter((r) => r.method === "PUT").map((r) => r.body);

describe("the brain access panel", () => {
  test("without a key it only asks to sign in, and asks nothing", () => {
    renderPanel(null);
    expect(document.body.textContent).toMatch(/^Sign in on this Host to view the Brain access matrix\./);
    expect(directory.requests).toEqual([]);
  });

  test("a view-only answer without member lists admin first and invents no member row; nothing is editable", async () => {
    directory.route("GET /brain/access-matrix", { body: { roles: { sales: CHAT_ONLY, admin: ALL }, canEdit: false } });
    renderPanel();
    await screen.findByTestId("brain-access-panel");
    expect(rowLabels()).toEqual(["Admin", "Sales"]);
    expect(screen.getByTestId("brain-access-readonly").textContent).toBe("View only — only community admins can change grants.");
    expect(box("Sales Channels").disabled).toBe(true);
    expect(screen.queryByTestId("brain-access-add-role")).toBeNull();
    fireEvent.click(box("Sales Channels"));
    expect(puts()).toEqual([]);
  });

  test("a toggle is shown at once and saved; the answer replaces it", async () => {
    directory.route("GET /brain/access-matrix", { body: { roles: { admin: ALL, member: CHAT_ONLY }, canEdit: true } });
    let release!: () => void;
    directory.route("PUT /brain/access-matrix", () => new Promise((resolve) => (release = () => resolve({ body: { roles: { admin: ALL, member: { ...CHAT_ONLY, dms: true, usage: true } }, canEdit: true } }))));
    renderPanel();
    await screen.findByTestId("brain-access-panel");
    fireEvent.click(box("Member DMs"));
    // Shown before the held save answers.
    await waitFor(() => expect(box("Member DMs").checked).toBe(true));
    await waitFor(() => expect(puts()).toEqual([{ roles: { admin: ALL, member: { ...CHAT_ONLY, dms: true } } }]));
    await act(async () => release());
    await waitFor(() => expect(box("Member Usage metering").checked).toBe(true));
  });

  test("quick toggles build on each other, and an older answer arriving last does not undo the newer edit", async () => {
    directory.route("GET /brain/access-matrix", { body: { roles: { admin: ALL, member: CHAT_ONLY }, canEdit: true } });
    const held: ((reply: { body: unknown }) => void)[] = [];
    directory.route("PUT /brain/access-matrix", () => new Promise((resolve) => held.push(resolve)));
    renderPanel();
    await screen.findByTestId("brain-access-panel");
    fireEvent.click(box("Member DMs"));
    fireEvent.click(box("Member Channels"));
    await waitFor(() => expect(puts()).toHaveLength(2));
    expect(puts()[1]).toEqual({ roles: { admin: ALL, member: { ...CHAT_ONLY, dms: true, channels: true } } });
    await act(async () => held[1]!({ body: { roles: { admin: ALL, member: { ...CHAT_ONLY, dms: true, channels: true } }, canEdit: true } }));
    await act(async () => held[0]!({ body: { roles: { admin: ALL, member: { ...CHAT_ONLY, dms: true } }, canEdit: true } }));
    await waitFor(() => expect(box("Member Channels").checked).toBe(true));
    expect(box("Member DMs").checked).toBe(true);
  });

  test("a load still under way when a toggle is made does not undo it with the matrix from before", async () => {
    directory.route("GET /brain/access-matrix", { body: { roles: { admin: ALL, member: CHAT_ONLY }, canEdit: true } });
    directory.route("PUT /brain/access-matrix", { body: { roles: { admin: ALL, member: { ...CHAT_ONLY, dms: true } }, canEdit: true } });
    const { client } = renderWithQueries(<BrainAccessPanel identityPubkey={KEY} />);
    await screen.findByTestId("brain-access-panel");
    // Loaded again (as when the window gets the focus back), the answer held back.
    let answer!: () => void;
    directory.route("GET /brain/access-matrix", () => new Promise((resolve) => (answer = () => resolve({ body: { roles: { admin: ALL, member: CHAT_ONLY }, canEdit: true } }))));
    void client.refetchQueries();
    await waitFor(() => expect(directory.requests.filter((r) => r.method === "GET")).toHaveLength(2));
    fireEvent.click(box("Member DMs"));
    await waitFor(() => expect(puts()).toHaveLength(1));
    await act(async () => answer());
    await waitFor(() => expect(client.isFetching()).toBe(0));
    expect(box("Member DMs").checked).toBe(true);
  });

  test("a refused save shows its error and keeps the toggled value", async () => {
    directory.route("GET /brain/access-matrix", { body: { roles: { admin: ALL, member: CHAT_ONLY }, canEdit: true } });
    directory.route("PUT /brain/access-matrix", { status: 403, body: { error: "admin_required", message: "Only admins may change grants" } });
    renderPanel();
    await screen.findByTestId("brain-access-panel");
    fireEvent.click(box("Member AI Chat memory"));
    expect((await screen.findByTestId("brain-access-save-error")).textContent).toBe("Only admins may change grants");
    expect(box("Member AI Chat memory").checked).toBe(false);
  });

  test("a role is added with the default grants and saved; added roles leave the selector", async () => {
    directory.route("GET /brain/access-matrix", { body: { roles: { admin: ALL, member: CHAT_ONLY, builder: CHAT_ONLY }, canEdit: true } });
    directory.route("PUT /brain/access-matrix", { status: 500, body: {} });
    renderPanel();
    await screen.findByTestId("brain-access-panel");
    const select = screen.getByTestId("brain-access-add-role") as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(["Add role…", "Sales", "Support"]);
    fireEvent.change(select, { target: { value: "support" } });
    fireEvent.click(screen.getByTestId("brain-access-add-role-confirm"));
    expect(rowLabels()).toEqual(["Admin", "Member", "Builder", "Support"]);
    await waitFor(() => expect(puts()).toEqual([{ roles: { admin: ALL, member: CHAT_ONLY, builder: CHAT_ONLY, support: CHAT_ONLY } }]));
    expect((await screen.findByTestId("brain-access-save-error")).textContent).toBe("Directory request failed (500)");
    expect([...(screen.getByTestId("brain-access-add-role") as HTMLSelectElement).options].map((o) => o.value)).toEqual(["", "sales"]);
  });

  test.each([
    ["its message", { status: 403, body: { error: "not_a_member", message: "Not a member here" } }, "Not a member here"],
    ["the error code when there is no message", { status: 403, body: { error: "not_a_member" } }, "not_a_member"],
  ])("a failed load shows %s", async (_, reply, text) => {
    directory.route("GET /brain/access-matrix", reply);
    renderPanel();
    expect((await screen.findByTestId("brain-access-error")).textContent).toBe(text);
  });
});

test("the matrix table: labels from rowLabel, then the role labels, then the id; every toggle reported with its row and class", () => {
  const onToggle = vi.fn();
  renderWithQueries(
    <BrainAccessMatrix
      rowIds={["bot-1", "sales", "auditor"]}
      matrix={{ "bot-1": CHAT_ONLY, sales: ALL }}
      canEdit
      onToggle={onToggle}
      rowLabel={(id) => (id === "bot-1" ? "Ostra" : undefined)}
      testId="bot-data-access-matrix"
    />,
  );
  expect(screen.getByTestId("bot-data-access-matrix").querySelector("table")!.className).toContain("min-w-[40rem]");
  expect(screen.getAllByRole("columnheader").map((h) => h.textContent)).toEqual(["Principal", "AI Chat memory", "Channels", "DMs", "Directory / roster", "Usage metering", "Bot / private"]);
  expect(rowLabels()).toEqual(["Ostra", "Sales", "auditor"]);
  expect(box("auditor AI Chat memory").checked).toBe(false);
  fireEvent.click(box("Ostra AI Chat memory"));
  fireEvent.click(box("auditor Bot / private"));
  expect(onToggle.mock.calls).toEqual([
    ["bot-1", "ai_chat", false],
    ["auditor", "bot_private", true],
  ]);
});
